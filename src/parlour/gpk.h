// Game archives ("GPK1"): one file holding a game's tree. The reader opens an
// archive, looks names up and serves stored files as read-only virtual files;
// gpk_pack writes an archive from a directory.
//
// Layout, all integers unsigned little-endian:
//     "GPK1", directory size D (4 bytes), D bytes of records, data.
// A record: name length n (1 byte), n name bytes, offset (4, absolute from
// the start of the file), size (4). Names are relative paths, lower case,
// '/'-separated; a name ending in '/' lists a directory's members, one per line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct lua_State;
struct gpk_archive;
struct gpk_file;

// Archives of this length or more are refused by the reader and never written.
constexpr int64_t gpk_max_archive_size = int64_t(1) << 31;
// Archives with more directory records than this are refused by the reader
// and never written. The directory is a hash of a fixed 511 buckets, so
// opening costs time that grows with the square of the record count: 65536
// records take about 0.2 s, 200,000 (a 2.4 MB file) 3 s, and a 10 MB file
// of records minutes.
constexpr size_t gpk_max_records = 65536;

// The most a stored file read whole (gpk_read_entry) may hold.
constexpr uint64_t gpk_max_read = uint64_t(64) << 20;

// Opens the archive and reads its directory; nullptr on any failure (nothing
// is printed). Names recorded twice: the first record wins.
gpk_archive* gpk_open(const char* path);

// Closes the archive and every virtual file still open on it. nullptr is ignored.
void gpk_close(gpk_archive* archive);

// Returns the stored number and stores `mode` unless it is -1. The reader never
// reads it; -1 when no archive is given.
int gpk_mode(gpk_archive* archive, int mode);

// 0 when `name` is stored exactly as given (backslashes read as '/'), else -1.
int gpk_exists(gpk_archive* archive, const char* name);

// The size of a stored file, looked up as gpk_fopen does: 0 when the
// archive holds the name, -1 when not (or no archive, or no name).
int gpk_entry_size(gpk_archive* archive, const char* name, uint64_t* size);

// Reads the whole stored file into destination, which holds `size` bytes
// (gpk_entry_size's). 0, or -1 when it can not be read whole: the entry
// reaches past the end of the archive file, or a read fails.
int gpk_read_entry(gpk_archive* archive, const char* name, void* destination, uint64_t size);

// Opens a stored file; the name is lower-cased (ASCII) and backslashes are
// read as '/'. nullptr for an unknown name, no archive or no name. Each
// virtual file reads through a stream of its own.
gpk_file* gpk_fopen(gpk_archive* archive, const char* name);

// Reads up to `count` whole items of `size` bytes that lie inside the entry;
// returns the number of items read, like fread.
size_t gpk_fread(gpk_file* file, void* destination, size_t size, size_t count);

// 1 at or past the end of the entry (or for nullptr), else 0.
int gpk_feof(gpk_file* file);

// The stream's error indicator, also set by a failed seek; -1 for nullptr.
int gpk_ferror(gpk_file* file);

// Closes the virtual file; nullptr is ignored. Always 0.
int gpk_fclose(gpk_file* file);

// Reads the stored file `name` of the archive at `path` whole into *out
// when it holds at most `max` bytes. 0; -1 when the archive can not be
// opened, -2 when it has no such file, -3 when the file is larger than
// max, -4 when reading failed (*out is empty then).
int gpk_read_entry(const char* path, const char* name, size_t max, std::string* out);

// A lua_Reader over a virtual file (passed as `data`): blocks of up to 4096
// bytes from one shared buffer, so only one chunk loads through it at a time.
const char* gpk_chunk_reader(lua_State* L, void* data, size_t* size);

// Packs the tree at `source` into the archive `output`; progress and failures
// are reported on standard error. 0 on success, -1 on failure.
int gpk_pack(const char* output, const char* source);

// gpk_pack in its two steps, apart so that a caller can see the collected
// tree before the data are copied. gpk_pack_collect returns nullptr only when
// memory runs out; gpk_pack_write frees the collection whatever happens.
// Entries that can not be read are left out, as packing always does; when
// memory runs out or reading the tree fails while collecting, the pack
// fails rather than write an archive with files missing.
struct gpk_pack_list;
gpk_pack_list* gpk_pack_collect(const char* source);
int gpk_pack_write(gpk_pack_list* list, const char* output);
