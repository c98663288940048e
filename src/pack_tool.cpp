// lanternix-pack: packs a game folder into a game archive, or writes a script
// in the encoded form that doencfile reads.
#include "parlour/encoded.h"
#include "parlour/gpk.h"

#include <cstdio>
#include <cstring>

namespace {

// Printed to standard output for --help and to standard error after every argument error.
constexpr const char* usage_text =
    "Usage: lanternix-pack OUTPUT.gpk SOURCE_DIR\n"
    "       lanternix-pack --encode INPUT OUTPUT\n"
    "       lanternix-pack --help\n"
    "\n"
    "Packs the game folder SOURCE_DIR into the archive OUTPUT.gpk (progress on\n"
    "standard error), or writes the script INPUT in the encoded form to OUTPUT.\n"
    "Exit status: 0 done, 1 failed, 2 wrong arguments.\n";

int usage_error(const char* problem)
{
    fprintf(stderr, "lanternix-pack: %s\n%s", problem, usage_text);
    return 2;
}

bool is_option(const char* arg)
{
    // A lone "-" is not an option, so it passes through as an ordinary path argument.
    return arg[0] == '-' && arg[1] != '\0';
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        fputs(usage_text, stdout);
        return 0;
    }
    // Checked before the option scan below, which would otherwise reject "--encode" as unknown.
    if (argc >= 2 && strcmp(argv[1], "--encode") == 0) {
        if (argc != 4)
            return usage_error("--encode takes an input and an output file");
        return parlour_encode_file(argv[2], argv[3]) == 0 ? 0 : 1;
    }
    // Runs only after --help and --encode are ruled out, so "-h" with extra arguments, e.g.
    // "lanternix-pack -h out.gpk", ends here with status 2.
    for (int i = 1; i < argc; i++) {
        if (is_option(argv[i]))
            return usage_error("unknown option");
    }
    if (argc != 3)
        return usage_error("expected an output archive and a source folder");
    // Any nonzero result of gpk_pack becomes exit status 1.
    return gpk_pack(argv[1], argv[2]) == 0 ? 0 : 1;
}
