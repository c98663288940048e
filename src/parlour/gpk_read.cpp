// The game archive reader: directory loading, lookups and virtual files.
#include "parlour/gpk.h"

#include "parlour/list.h"
#include "parlour/paths.h"
#include "parlour/refcache.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>

struct gpk_archive {
    int64_t length;
    FILE* stream; // reads the directory only; every virtual file has its own
    char* path;
    refcache* directory;
    int mode;
};

namespace {

struct gpk_entry {
    list_node open_files;
    uint64_t offset;
    uint64_t size;
    gpk_archive* archive;
};

} // namespace

struct gpk_file {
    list_node link; // in its entry's open files
    gpk_entry* entry;
    int64_t position; // from the entry's first byte
    FILE* stream;
    int64_t stream_at; // where the stream stands when known, else -1
    // A seek failed. fseeko leaves the stream's error indicator alone, so
    // without this a failed seek would look like the end of the entry and
    // a script read through it would be cut without an error.
    bool seek_failed;
};

namespace {

int read_u32(FILE* stream, uint32_t* value)
{
    unsigned char bytes[4];
    if (fread(bytes, 1, 4, stream) != 4)
        return -1;
    *value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return 0;
}

void close_file(gpk_file* file)
{
    fclose(file->stream);
    list_del(&file->link);
    free(file);
}

// Release callback of the directory: an entry goes with its open files.
void free_entry(void* value)
{
    gpk_entry* entry = static_cast<gpk_entry*>(value);
    while (!list_empty(&entry->open_files))
        close_file(static_cast<gpk_file*>(list_first(&entry->open_files, 0)));
    free(entry);
}

// Reads one record and files it under its name (the first record of a name
// wins). `left` is the count of directory bytes not yet read.
int read_record(gpk_archive* archive, uint32_t* left)
{
    unsigned char name_length = 0;
    char name[256];
    uint32_t offset = 0, size = 0;
    if (*left < 9 || fread(&name_length, 1, 1, archive->stream) != 1)
        return -1;
    if (*left - 9 < name_length)
        return -1;
    if (fread(name, 1, name_length, archive->stream) != name_length)
        return -1;
    name[name_length] = '\0';
    if (read_u32(archive->stream, &offset) != 0 || read_u32(archive->stream, &size) != 0)
        return -1;
    *left -= name_length + 9u;
    if (refcache_find(archive->directory, name))
        return 0;
    gpk_entry* entry = static_cast<gpk_entry*>(malloc(sizeof(gpk_entry)));
    if (!entry)
        return -1;
    list_init(&entry->open_files);
    entry->offset = offset;
    entry->size = size;
    entry->archive = archive;
    if (refcache_add(archive->directory, name, entry) != 0) {
        free(entry);
        return -1;
    }
    // Entries wait in the cache with no reference, so that destroying the
    // cache hands each one to free_entry.
    refcache_release(archive->directory, entry);
    return 0;
}

int read_directory(gpk_archive* archive)
{
    if (fseeko(archive->stream, 0, SEEK_END) != 0)
        return -1;
    off_t length = ftello(archive->stream);
    if (length < 0 || length >= gpk_max_archive_size || fseeko(archive->stream, 0, SEEK_SET) != 0)
        return -1;
    archive->length = length;
    char magic[4];
    uint32_t left = 0;
    if (fread(magic, 1, 4, archive->stream) != 4 || memcmp(magic, "GPK1", 4) != 0)
        return -1;
    if (read_u32(archive->stream, &left) != 0 || archive->length < int64_t(left))
        return -1;
    for (size_t records = 0; left > 0; records++) {
        if (records == gpk_max_records || read_record(archive, &left) != 0)
            return -1;
    }
    return 0;
}

// The name as stored: backslashes read as '/', lower-cased when asked.
// A heap text, or nullptr.
char* stored_name(const char* name, bool lower)
{
    char* key = path_join("", name);
    if (key && lower)
        ascii_lower_inplace(key);
    return key;
}

gpk_entry* find_entry(gpk_archive* archive, const char* name, bool lower)
{
    if (!archive || !name)
        return nullptr;
    char* key = stored_name(name, lower);
    if (!key)
        return nullptr;
    gpk_entry* entry = static_cast<gpk_entry*>(refcache_find(archive->directory, key));
    free(key);
    return entry;
}

} // namespace

gpk_archive* gpk_open(const char* path)
{
    if (!path)
        return nullptr;
    gpk_archive* archive = static_cast<gpk_archive*>(calloc(1, sizeof(gpk_archive)));
    if (!archive)
        return nullptr;
    archive->path = strdup(path);
    archive->stream = fopen(path, "rb");
    archive->directory = refcache_create(free_entry);
    if (!archive->path || !archive->stream || !archive->directory || read_directory(archive) != 0) {
        gpk_close(archive);
        return nullptr;
    }
    return archive;
}

void gpk_close(gpk_archive* archive)
{
    if (!archive)
        return;
    free(archive->path);
    refcache_destroy(archive->directory);
    if (archive->stream)
        fclose(archive->stream);
    free(archive);
}

int gpk_mode(gpk_archive* archive, int mode)
{
    if (!archive)
        return -1;
    int previous = archive->mode;
    if (mode != -1)
        archive->mode = mode;
    return previous;
}

int gpk_exists(gpk_archive* archive, const char* name)
{
    return find_entry(archive, name, false) ? 0 : -1;
}

int gpk_entry_size(gpk_archive* archive, const char* name, uint64_t* size)
{
    gpk_entry* entry = find_entry(archive, name, true);
    if (!entry)
        return -1;
    *size = entry->size;
    return 0;
}

int gpk_read_entry(gpk_archive* archive, const char* name, void* destination, uint64_t size)
{
    gpk_entry* entry = find_entry(archive, name, true);
    if (!entry || entry->size != size || entry->offset + size > uint64_t(archive->length))
        return -1;
    if (size == 0)
        return 0;
    gpk_file* file = gpk_fopen(archive, name);
    if (!file)
        return -1;
    size_t read = gpk_fread(file, destination, 1, size_t(size));
    bool whole = read == size && !gpk_ferror(file);
    gpk_fclose(file);
    return whole ? 0 : -1;
}

gpk_file* gpk_fopen(gpk_archive* archive, const char* name)
{
    gpk_entry* entry = find_entry(archive, name, true);
    if (!entry)
        return nullptr;
    gpk_file* file = static_cast<gpk_file*>(calloc(1, sizeof(gpk_file)));
    if (!file)
        return nullptr;
    file->entry = entry;
    file->stream_at = -1;
    file->stream = fopen(archive->path, "rb");
    if (!file->stream) {
        free(file);
        return nullptr;
    }
    list_add(&entry->open_files, &file->link);
    return file;
}

size_t gpk_fread(gpk_file* file, void* destination, size_t size, size_t count)
{
    if (!file || !destination || size == 0 || count == 0)
        return 0;
    const gpk_entry* entry = file->entry;
    uint64_t position = static_cast<uint64_t>(file->position);
    if (position >= entry->size)
        return 0;
    // Only whole items that lie inside the entry; offset and size come from
    // the file and may point anywhere, but both fit 32 bits, so the sums
    // below cannot overflow.
    size_t items = static_cast<size_t>((entry->size - position) / size);
    if (items > count)
        items = count;
    if (items == 0)
        return 0;
    // The stream is this file's alone: after a complete read it already
    // stands where the next one starts, and a seek would drop its buffer.
    int64_t start = static_cast<int64_t>(entry->offset + position);
    if (file->stream_at != start && fseeko(file->stream, static_cast<off_t>(start), SEEK_SET) != 0) {
        file->seek_failed = true;
        return 0;
    }
    size_t want = items * size;
    size_t bytes = fread(destination, 1, want, file->stream);
    file->position += static_cast<int64_t>(bytes);
    file->stream_at = bytes == want ? start + static_cast<int64_t>(bytes) : -1;
    return bytes / size;
}

int gpk_feof(gpk_file* file)
{
    if (!file)
        return 1;
    return static_cast<uint64_t>(file->position) >= file->entry->size ? 1 : 0;
}

int gpk_ferror(gpk_file* file)
{
    if (!file || !file->stream)
        return -1;
    return file->seek_failed ? 1 : ferror(file->stream);
}

int gpk_fclose(gpk_file* file)
{
    if (file)
        close_file(file);
    return 0;
}

const char* gpk_chunk_reader(lua_State*, void* data, size_t* size)
{
    static char buffer[4096];
    size_t count = gpk_fread(static_cast<gpk_file*>(data), buffer, 1, sizeof buffer);
    *size = count;
    return count > 0 ? buffer : nullptr;
}
