// Builds archive bytes by hand for the reader and writer tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline std::string le32(uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; i++)
        bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

inline std::string gpk_record(const std::string& name, uint32_t offset, uint32_t size)
{
    return std::string(1, static_cast<char>(name.size())) + name + le32(offset) + le32(size);
}

// An archive laid out as the writer lays it: directory, then every file's
// data in order, without gaps.
inline std::string gpk_archive_of(const std::vector<std::pair<std::string, std::string>>& files)
{
    uint32_t directory_size = 0;
    for (const auto& f : files)
        directory_size += static_cast<uint32_t>(f.first.size() + 9);
    std::string directory, data;
    uint32_t offset = 8 + directory_size;
    for (const auto& f : files) {
        directory += gpk_record(f.first, offset, static_cast<uint32_t>(f.second.size()));
        offset += static_cast<uint32_t>(f.second.size());
        data += f.second;
    }
    return "GPK1" + le32(directory_size) + directory + data;
}
