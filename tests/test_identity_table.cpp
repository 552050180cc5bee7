// The identity table: which identities are one, the first value noted kept, and every identity found again after the
// slot array has doubled many times, with numbers alike in all but a few bits.

#include "core/IdentityTable.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using core::IdentityTable;
using platform::FileIdentity;

FileIdentity identity(std::uint64_t device, std::uint64_t inode, std::uint64_t birth = 0,
                      std::optional<std::uint32_t> generation = std::nullopt)
{
    return FileIdentity{device, inode, birth, generation};
}

// A second identity after a first: whether the table takes the two for one.
struct SecondIdentity {
    std::string name;
    FileIdentity first;
    FileIdentity second;
    bool same;
};

std::ostream &operator<<(std::ostream &out, const SecondIdentity &c)
{
    return out << c.name;
}

class IdentityTableSecond : public testing::TestWithParam<SecondIdentity> {};

TEST_P(IdentityTableSecond, IsNotedAgainUnlessTheSame)
{
    const SecondIdentity &c = GetParam();
    IdentityTable<int> table;
    ASSERT_TRUE(table.insert(c.first, 1).second);
    const auto [value, added] = table.insert(c.second, 2);
    EXPECT_EQ(added, !c.same);
    EXPECT_EQ(value, c.same ? 1 : 2) << "the first value noted stays";
    ASSERT_NE(table.find(c.second), nullptr);
    EXPECT_EQ(*table.find(c.second), c.same ? 1 : 2);
    EXPECT_EQ(*table.find(c.first), 1);
    EXPECT_EQ(table.size(), c.same ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IdentityTableSecond,
    testing::Values(SecondIdentity{"the_same", identity(2049, 17), identity(2049, 17), true},
                    SecondIdentity{"another_inode", identity(2049, 17), identity(2049, 18), false},
                    SecondIdentity{"another_device", identity(2049, 17), identity(2050, 17), false},
                    // Device and inode traded: the same bits to a hash that
                    // only xors them, told apart by the numbers themselves.
                    SecondIdentity{"device_and_inode_traded", identity(17, 2049), identity(2049, 17), false},
                    SecondIdentity{"the_unknown_identity", identity(0, 0), identity(0, 0), true},
                    SecondIdentity{"another_birth", identity(2049, 17, 100), identity(2049, 17, 200), false},
                    SecondIdentity{"a_birth_beside_none", identity(2049, 17, 100), identity(2049, 17, 0), true},
                    SecondIdentity{"another_generation", identity(2049, 17, 0, 5), identity(2049, 17, 0, 6), false},
                    SecondIdentity{"a_generation_beside_none", identity(2049, 17, 0, 5), identity(2049, 17), true}),
    [](const testing::TestParamInfo<SecondIdentity> &param) { return param.param.name; });

// Folders of one filesystem have inode numbers close together, and two
// filesystems often the same ones: identities alike in all but a few low
// bits of either number, or in the high bits alone.
std::vector<FileIdentity> alikeIdentities()
{
    std::vector<FileIdentity> ids;
    for (std::uint64_t inode = 1; inode <= 40'000; ++inode) {
        ids.push_back(identity(2049, inode));
        ids.push_back(identity(2050, inode));
    }
    for (std::uint64_t high = 1; high <= 20'000; ++high)
        ids.push_back(identity(high << 40, high << 44));
    return ids;
}

TEST(IdentityTable, FindsEveryIdentityAfterManyDoublings)
{
    const std::vector<FileIdentity> ids = alikeIdentities();
    IdentityTable<std::size_t> table;
    for (std::size_t i = 0; i < ids.size(); ++i)
        ASSERT_TRUE(table.insert(ids[i], i).second) << i;
    EXPECT_EQ(table.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::size_t *value = table.find(ids[i]);
        ASSERT_NE(value, nullptr) << i;
        EXPECT_EQ(*value, i);
        EXPECT_FALSE(table.insert(ids[i], 0).second) << i;
    }
    EXPECT_EQ(table.find(identity(2049, 40'001)), nullptr);
    EXPECT_EQ(table.find(identity(2051, 1)), nullptr);
    EXPECT_EQ(table.find(identity(1, 1)), nullptr);
    EXPECT_EQ(table.size(), ids.size());
}

TEST(IdentityTable, AValueChangedInPlaceStaysThroughDoublings)
{
    IdentityTable<int> table;
    int &first = table.insert(identity(2049, 1), 1).first;
    for (std::uint64_t inode = 2; inode <= 10'000; ++inode)
        table.insert(identity(2049, inode), 0);
    first = 7; // entries never move
    EXPECT_EQ(*table.find(identity(2049, 1)), 7);
    *table.find(identity(2049, 9'999)) = 8;
    EXPECT_EQ(*table.find(identity(2049, 9'999)), 8);
}

// Two identities that differ by birth are both noted; one without a birth
// matches either, and finds the first noted, before and after the slots
// are laid out again: many such pairs, so that some sit at the end of the
// slot array and run on at its start.
TEST(IdentityTable, AnIdentityMatchingTwoFindsTheFirstNoted)
{
    IdentityTable<int> table;
    table.insert(identity(2049, 17, 200), 1);
    table.insert(identity(2049, 17, 100), 2);
    EXPECT_EQ(*table.find(identity(2049, 17)), 1);
    for (std::uint64_t inode = 1'000; inode < 20'000; ++inode) {
        table.insert(identity(2049, inode, 200), 1);
        table.insert(identity(2049, inode, 100), 2);
    }
    for (std::uint64_t inode = 1'000; inode < 20'000; ++inode)
        ASSERT_EQ(*table.find(identity(2049, inode)), 1) << inode;
    EXPECT_EQ(*table.find(identity(2049, 17)), 1);
    EXPECT_EQ(*table.find(identity(2049, 17, 100)), 2);
}

} // namespace
