#pragma once
// A test hook, and nothing more: it lets the tests that kill the program and
// start it again time the kill to the instant right after a step that changes
// the disk, where a kill from outside would land only by luck.
//
// Inert unless the environment variable QUILLMERE_KILL_AFTER is set when the
// program starts, as "<step>:<count>": the program then kills itself
// (SIGKILL, so that nothing more is written, as after a kill -9) right after
// it has taken that step for the count-th time. The steps are "placeholder"
// (a transfer has made the placeholder or the empty reservation that holds
// its file's name) and "commit" (a finished body has been renamed into place
// under the file's name). A value that names no step, or no count of at least
// 1, leaves the hook inert. Without the variable a passage costs one test of
// a flag read once.
namespace killpoint {

enum class Step { Placeholder, Commit };

// The step has just been taken.
void Passed(Step step);

}  // namespace killpoint
