// quillmere-testsite: serves the local test library on 127.0.0.1 so that
// Quillmere can be tried without the publisher's site:
//   quillmere-testsite --port 8765
//   quillmere --home-page http://127.0.0.1:8765/
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "publishersite.h"

namespace {
// Printed to stdout for --help and to stderr after an unknown argument.
const char* const kUsage =
    "Usage: quillmere-testsite [--port N]\n"
    "\n"
    "Serves the local test library (result pages, a book page, pop-up and\n"
    "script pages, and the library in today's layout, also behind a bot check\n"
    "and a rate limit) on http://127.0.0.1:N/ until interrupted.\n"
    "\n"
    "Options:\n"
    "  --port N   the port to listen on (default 8765; 0 picks a free one)\n"
    "  --help     print this help and exit\n";
}  // namespace

int main(int argc, char** argv) {
    long port = 8765;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        const char* value = nullptr;
        // A final "--port" without a value fails this test and ends up as an unknown argument.
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            value = argv[++i];
        } else if (std::strncmp(argv[i], "--port=", 7) == 0) {
            value = argv[i] + 7;
        } else {
            std::fprintf(stderr, "quillmere-testsite: unknown argument %s\n\n%s", argv[i], kUsage);
            return 2;
        }
        char* end = nullptr;
        port = std::strtol(value, &end, 10);
        // The whole text must be a number: "80x" stops at "x" and is refused. Values too large for
        // long are clamped by strtol and fail the range test.
        if (!end || *end != '\0' || port < 0 || port > 65535) {
            std::fprintf(stderr, "quillmere-testsite: --port needs a number from 0 to 65535\n");
            return 2;
        }
    }

    QCoreApplication app(argc, argv);
    PublisherSite site;
    // Exit code 1 means the port could not be opened, 2 a wrong command line.
    if (!site.Start(quint16(port))) {
        std::fprintf(stderr, "quillmere-testsite: cannot listen on 127.0.0.1:%ld\n", port);
        return 1;
    }
    // Asked after Start, so with --port 0 the line shows the port actually chosen.
    std::printf("Quillmere test library on %s/\n", qPrintable(site.BaseUrl()));
    std::printf("Try: bash scripts/run.sh --home-page %s/\n", qPrintable(site.BaseUrl()));
    // Piped output is buffered in full, and exec keeps running, so without the flush a waiting
    // script would not see the address.
    std::fflush(stdout);
    return app.exec();
}
