// The reader refuses archives with more directory records than it can
// look up in reasonable time; the writer never writes one.
#include "gpk_test_util.h"
#include "parlour/gpk.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// An archive of `count` records with distinct three-byte names and no data.
std::string many_records(size_t count)
{
    std::string directory;
    for (size_t i = 0; i < count; i++) {
        directory += char(3);
        directory += char('a' + i % 26);
        directory += char(' ' + i / 26 % 90);
        directory += char(' ' + i / 26 / 90);
        directory += std::string(8, '\0');
    }
    return "GPK1" + le32(uint32_t(directory.size())) + directory;
}

TEST(archive_limits, MoreRecordsThanTheLimitAreRefused)
{
    temp_dir dir;
    for (size_t count : {gpk_max_records, gpk_max_records + 1}) {
        const std::string path = dir.write("many.gpk", many_records(count));
        gpk_archive* archive = gpk_open(path.c_str());
        EXPECT_EQ(archive != nullptr, count <= gpk_max_records) << count;
        if (archive) {
            EXPECT_EQ(gpk_exists(archive, "a  "), 0);
        }
        gpk_close(archive);
    }
}

} // namespace
