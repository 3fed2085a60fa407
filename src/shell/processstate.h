#pragma once
// The records the program keeps for the whole process (the settings record,
// the download window's first-load mark, the code page of text files, what it
// knows of each site's bot check and rate limit, the host description), and
// one way to put them all back to how a fresh start finds them. Tests call it
// before every case.
void ResetProcessState();
