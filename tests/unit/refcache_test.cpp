// The reference-counted cache: names, values, counts and the release order.
#include "parlour/refcache.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The callback receives only the value, so the order of calls is recorded here. SetUp clears it
// because it outlives each test.
std::vector<void*> released;

void note_release(void* value)
{
    released.push_back(value);
}

class refcache_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        released.clear();
        // note_release is given at creation. The tests below show it is called at destroy time,
        // once for each item whose count reached zero, in the order they were released.
        cache = refcache_create(note_release);
        ASSERT_NE(cache, nullptr);
    }
    void TearDown() override { refcache_destroy(cache); }

    refcache* cache = nullptr;
    // Only the addresses matter: they serve as three distinct values.
    int a = 0, b = 0, c = 0;
};

TEST_F(refcache_test, SameNameTwiceKeepsTheFirstValue)
{
    EXPECT_EQ(refcache_add(cache, "main.lua", &a), 0);
    // A second add under an existing name still returns 0, but the first value stays stored.
    EXPECT_EQ(refcache_add(cache, "main.lua", &b), 0);
    EXPECT_EQ(refcache_find(cache, "main.lua"), &a);
    // The second value was never stored.
    EXPECT_EQ(refcache_release(cache, &b), -1);
}

TEST_F(refcache_test, NamesAreExactAndCaseSensitive)
{
    ASSERT_EQ(refcache_add(cache, "Main.lua", &a), 0);
    ASSERT_EQ(refcache_add(cache, "main.lua", &b), 0);
    ASSERT_EQ(refcache_add(cache, "caf\xC3\xA9/\xFF", &c), 0);
    EXPECT_EQ(refcache_find(cache, "Main.lua"), &a);
    EXPECT_EQ(refcache_find(cache, "main.lua"), &b);
    EXPECT_EQ(refcache_find(cache, "MAIN.LUA"), nullptr);
    EXPECT_EQ(refcache_find(cache, "main.lu"), nullptr);
    EXPECT_EQ(refcache_find(cache, "caf\xC3\xA9/\xFF"), &c);
}

TEST_F(refcache_test, HighBytesHashAsNegativeNumbers)
{
    // From the expectations, each byte is added as a signed char after the running hash is
    // multiplied by 65599. "\xFF" adds -1 to 0, which wraps to UINT64_MAX. "a\x80" gives 97, then
    // 97 × 65599 - 128 = 6362975.
    EXPECT_EQ(refcache_name_hash(""), 0u);
    EXPECT_EQ(refcache_name_hash("\xFF"), UINT64_MAX);
    EXPECT_EQ(refcache_name_hash("a\x80"), 97u * 65599u - 128u);
}

TEST_F(refcache_test, ReleaseDropsOneReferenceAtATime)
{
    // release returns 0 when it drops a reference and -1 when no stored item with a count above
    // zero holds the value. An item at count 0 stays findable by name.
    EXPECT_EQ(refcache_release(cache, &a), -1); // never added
    ASSERT_EQ(refcache_add(cache, "a", &a), 0);
    EXPECT_EQ(refcache_release(cache, &a), 0);
    EXPECT_EQ(refcache_release(cache, &a), -1); // double release
    EXPECT_EQ(refcache_find(cache, "a"), &a);   // still stored, count 0
    EXPECT_EQ(refcache_release(cache, nullptr), -1);
    EXPECT_EQ(refcache_release(nullptr, &a), -1);
    EXPECT_EQ(refcache_add(nullptr, "x", &a), -1);
    EXPECT_EQ(refcache_add(cache, nullptr, &a), -1);
    EXPECT_EQ(refcache_find(cache, nullptr), nullptr);
}

// Two names hold the same value. Release reaches the newer item first, and once that item is at 0
// it keeps answering, so the second release returns -1 instead of moving on to "old".
TEST_F(refcache_test, SameValueTwiceReleasesTheNewestItem)
{
    ASSERT_EQ(refcache_add(cache, "old", &a), 0);
    ASSERT_EQ(refcache_add(cache, "new", &a), 0);
    EXPECT_EQ(refcache_release(cache, &a), 0);
    // The newest item is at 0 now and answers again; the older keeps its reference.
    EXPECT_EQ(refcache_release(cache, &a), -1);
    // cache is set to null so TearDown's refcache_destroy is not given the cache a second time.
    refcache_destroy(cache);
    cache = nullptr;
    // Only "new" reached zero, so destroy reports &a once.
    EXPECT_EQ(released, std::vector<void*>{&a});
}

TEST_F(refcache_test, DestroyCallsBackInReleaseOrderOnlyForUnreferenced)
{
    int kept = 0;
    ASSERT_EQ(refcache_add(cache, "a", &a), 0);
    ASSERT_EQ(refcache_add(cache, "b", &b), 0);
    ASSERT_EQ(refcache_add(cache, "kept", &kept), 0);
    ASSERT_EQ(refcache_add(cache, "c", &c), 0);
    ASSERT_EQ(refcache_release(cache, &b), 0);
    ASSERT_EQ(refcache_release(cache, &c), 0);
    ASSERT_EQ(refcache_release(cache, &a), 0);
    refcache_destroy(cache);
    cache = nullptr;
    // The report follows release order b, c, a rather than add order. kept was never released, so
    // it is not reported.
    EXPECT_EQ(released, (std::vector<void*>{&b, &c, &a}));
}

TEST_F(refcache_test, ManyItemsShareBuckets)
{
    // More items than buckets: chains hold several names and values each.
    std::vector<int> values(2000);
    for (size_t i = 0; i < values.size(); i++)
        ASSERT_EQ(refcache_add(cache, ("n" + std::to_string(i)).c_str(), &values[i]), 0);
    for (size_t i = 0; i < values.size(); i += 2)
        ASSERT_EQ(refcache_release(cache, &values[i]), 0);
    for (size_t i = 0; i < values.size(); i++)
        ASSERT_EQ(refcache_find(cache, ("n" + std::to_string(i)).c_str()), &values[i]);
    refcache_destroy(cache);
    cache = nullptr;
    // All 2000 names stay findable after half are released. Only the 1000 released values are
    // reported at destroy.
    EXPECT_EQ(released.size(), values.size() / 2);
}

} // namespace
