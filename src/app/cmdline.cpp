/*
 * Decides from the first argument whether the program starts or prints a text and ends.
 * ParseCommandLine only fills a TCommandLine and prints nothing; HandleCommandLine writes the
 * texts and hands the exit code to its caller, which does the ending.
 */
#include "app/cmdline.h"

#include <cstdio>
#include <string_view>

#include "api/callhelpers.h"

namespace app {

namespace {

std::string VersionText() {
    return std::string("vandrilex ") + api::kProgramVersion + "\n";
}

std::string HelpText() {
    return "Употреба: vandrilex [ДОКУМЕНТ]\n"
           "Правен асистент за българското законодателство.\n"
           "\n"
           "ДОКУМЕНТ — файл .doc, .docx, .odt, .pdf, .rtf или .txt, който след вход\n"
           "се качва в документите ви и се проверява за законност.\n"
           "\n"
           "Опции:\n"
           "  -h, --help       показва тази помощ и излиза\n"
           "  -V, --version    показва версията и излиза\n"
           "\n"
           "Променливи на средата:\n"
           "  VANDRILEX_SERVICE_URL  адрес https:// на услугата вместо вградения\n"
           "  VANDRILEX_CA_FILE      файл с удостоверителни органи (CA) вместо търсенето\n"
           "                         на cacert.pem до програмата и на системните файлове\n"
           "  XDG_CONFIG_HOME, HOME  намират vandrilex/vandrilex.ini (сесия и размери на\n"
           "                         прозореца) и канала за единствен екземпляр\n"
           "  VX_BENCH_MARK          1: ред в stderr при първото изрисуване на прозореца\n"
           "                         за вход и при всяко повторно стартиране\n";
}

}  // namespace

TCommandLine ParseCommandLine(int argc, const char* const* argv) {
    TCommandLine result;
    // A missing or null first argument leaves the defaults, which start the program.
    if (argc < 2 || !argv || !argv[1]) return result;
    const std::string_view arg = argv[1];
    if (arg == "--version" || arg == "-V") {
        result.exitNow = true;
        result.out = VersionText();
    } else if (arg == "--help" || arg == "-h") {
        result.exitNow = true;
        result.out = HelpText();
    } else if (arg.size() > 1 && arg.front() == '-') {
        // Reached by "-x" and also by a file name such as "-a.doc", which has to be given as
        // "./-a.doc". A lone "-" and an empty argument do not get here and start the program.
        result.exitNow = true;
        result.exitCode = 2;
        result.err =
            "vandrilex: непозната опция „" + std::string(arg) + "“\nОпитайте „vandrilex --help“.\n";
    }
    return result;
}

std::optional<int> HandleCommandLine(int argc, const char* const* argv) {
    const TCommandLine cmd = ParseCommandLine(argc, argv);
    if (!cmd.exitNow) return std::nullopt;
    // At most one of the two texts is filled, so the other call writes nothing: "--foo" gives an
    // empty out, a message in err and the code 2.
    std::fputs(cmd.out.c_str(), stdout);
    std::fputs(cmd.err.c_str(), stderr);
    std::fflush(stdout);
    return cmd.exitCode;
}

}  // namespace app
