// The named fixture trees that the tests of both systems share.

#include "support/TestSupport.h"

#include "platform/Paths.h"

#include <algorithm>
#include <string>
#include <vector>

namespace testsupport::fixtures {
namespace {

// A relative path as the walk reports it on this system.
std::string withNativeSeparators(std::string relative)
{
    std::replace(relative.begin(), relative.end(), '/', platform::kPathSeparator);
    return relative;
}

} // namespace

const std::vector<std::string> kBasicTreeMatches{
    withNativeSeparators("a/thumbs.db"), withNativeSeparators("b/Thumbs.db"), withNativeSeparators("c/d/THUMBS.DB")};

TempTree basicTree()
{
    TempTree tree;
    tree.makeFile("a/thumbs.db", 1);
    tree.makeFile("b/Thumbs.db", 2);
    tree.makeFile("c/d/THUMBS.DB", 3);
    tree.makeFile("c/thumbs.db.bak", 1);
    tree.makeFile("c/my thumbs.db", 1);
    tree.makeFile("e/other.db", 1);
    tree.makeFolder("f");
    return tree;
}

TempTree manyFoldersTree(int count, int depth)
{
    TempTree tree;
    std::string below;
    for (int level = 0; level < depth; ++level)
        below += "deeper/";
    for (int i = 0; i < count; ++i)
        tree.makeFile("f" + std::to_string(i) + "/" + below + "thumbs.db", 1);
    return tree;
}

} // namespace testsupport::fixtures
