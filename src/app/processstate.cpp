/*
 * Overwrites process-wide state with defaults: settings record, download window mark, codec name.
 */
#include "app/processstate.h"

#include "app/appsettings.h"
#include "platform/ansicodec.h"

void ResetProcessState() {
    AppSettings() = AppSettingsRecord();
    MarkDownloadWindowLoaded(false);
    ansi::SetCodecName(ansi::DefaultCodecName());
}
