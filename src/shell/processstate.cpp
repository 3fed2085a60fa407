/*
 * Resets process-wide state piece by piece, so a new process-wide record needs its own line here.
 */
#include "shell/processstate.h"

#include "app/appsettings.h"
#include "app/hostdescription.h"
#include "platform/ansicodec.h"
#include "platform/hostaccess.h"

void ResetProcessState() {
    AppSettings() = AppSettingsRecord();
    MarkDownloadWindowLoaded(false);
    ansi::SetCodecName(ansi::DefaultCodecName());
    ProgramHostAccess().Forget();
    SetHostDescription(QString());
}
