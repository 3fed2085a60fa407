#include "download/downloadoptions.h"

DownloadMethod DownloadMethodFromNumber(int number) {
    return number == DownloadMethodNumber(DownloadMethod::Single) ? DownloadMethod::Single
                                                                  : DownloadMethod::Parallel;
}

bool DownloadOptions::operator==(const DownloadOptions& other) const {
    return method == other.method && connectionCount == other.connectionCount &&
           intervalSeconds == other.intervalSeconds && sameNamePolicy == other.sameNamePolicy &&
           autoRedownload == other.autoRedownload && redownloadChoice == other.redownloadChoice &&
           autoStart == other.autoStart && stopAfterFiveErrors == other.stopAfterFiveErrors &&
           soundCues == other.soundCues && autoLocate == other.autoLocate &&
           maxFileSizeMB == other.maxFileSizeMB && proxy == other.proxy &&
           skipDownloadedBefore == other.skipDownloadedBefore;
}
