// lanternix-pack: writes game archives. (Placeholder until the archive writer lands.)
#include <cstdio>

int main()
{
    fputs("lanternix-pack: not built yet\n", stderr);
    return 1;
}
