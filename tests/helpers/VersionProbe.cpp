// A program that carries the version note, for the update check's tests: it
// says "ready", and once a line arrives on the named pipe given as its
// argument it asks the version query, at the address in KESTRUNE_VERSION_URL,
// and prints the result between brackets.

#include "core/UpdateCheck.h"
#include "support/UpdateResultText.h"

#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    // The test deletes or replaces this program's file before the line comes.
    std::cout << "ready" << std::endl;
    std::ifstream go(argv[1]);
    std::string line;
    if (!std::getline(go, line))
        return 1;
    std::cout << '[' << testsupport::UpdateResultText(core::CheckForUpdates([] {})) << ']' << std::endl;
    return 0;
}
