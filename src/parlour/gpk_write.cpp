// The game archive writer: collects a directory tree, then writes the
// directory and the data of every collected file and folder.
#include "parlour/gpk.h"

#include "parlour/list.h"
#include "parlour/pack_ignore.h"
#include "parlour/paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t max_name_length = 255; // the record's length field is one byte

struct pack_member {
    list_node link;
    char* name;
};

// One collected file or folder. Names keep their letters as on disk; they
// are lower-cased only when written.
struct pack_record {
    list_node link;
    char* name;         // gfx/bg.png; a folder gfx/; the source itself "/"
    int64_t size;       // a folder: the length of its member lines
    list_node members;  // a folder's bare member names, newest first
    bool is_directory;
};

// The folders on the way from the source down to the one being walked, to
// notice a symbolic link that leads back into one of them.
struct walk_ancestor {
    dev_t device;
    ino_t inode;
    const walk_ancestor* parent;
};

} // namespace

struct gpk_pack_list {
    list_node records; // every insertion at the front: "/" ends up first
    char* source;      // backslashes turned, trailing '/' removed
    // Set when memory ran out or reading the tree failed while collecting:
    // the collection lacks something the tree has, so packing it would
    // report success for an archive with files missing.
    bool incomplete;
    char* ignore;      // the game's .packignore text, or nullptr
    int left_out;      // files and folders it left out
};

namespace {

pack_record* new_record(char* name, int64_t size, bool is_directory)
{
    pack_record* record = static_cast<pack_record*>(calloc(1, sizeof(pack_record)));
    if (!record)
        return nullptr;
    record->name = name;
    record->size = size;
    record->is_directory = is_directory;
    list_init(&record->members);
    return record;
}

void free_record(pack_record* record)
{
    while (!list_empty(&record->members)) {
        pack_member* member = static_cast<pack_member*>(list_first(&record->members, 0));
        list_del(&member->link);
        free(member->name);
        free(member);
    }
    free(record->name);
    free(record);
}

void free_pack_list(gpk_pack_list* list)
{
    while (!list_empty(&list->records)) {
        pack_record* record = static_cast<pack_record*>(list_first(&list->records, 0));
        list_del(&record->link);
        free_record(record);
    }
    free(list->source);
    free(list->ignore);
    free(list);
}

void collect_file(gpk_pack_list* list, const char* path, const char* relative)
{
    if (!relative || access(path, R_OK) != 0)
        return;
    FILE* file = fopen(path, "rb");
    if (!file) {
        fprintf(stderr, "Can not open file: '%s'\n", path);
        return;
    }
    off_t length = -1;
    if (fseeko(file, 0, SEEK_END) == 0)
        length = ftello(file);
    fclose(file);
    if (length < 0) {
        list->incomplete = true;
        return;
    }
    char* name = strdup(relative);
    pack_record* record = name ? new_record(name, length, false) : nullptr;
    if (!record) {
        free(name);
        list->incomplete = true;
        return;
    }
    fprintf(stderr, "Added file: '%s' size: %ld\n", path, static_cast<long>(length));
    list_add(&list->records, &record->link);
}

bool is_ancestor(const walk_ancestor* walk, const struct stat& st)
{
    for (; walk; walk = walk->parent) {
        if (walk->device == st.st_dev && walk->inode == st.st_ino)
            return true;
    }
    return false;
}

void collect(gpk_pack_list* list, const char* path, const char* relative, const walk_ancestor* parent);

// Is the member listed in .packignore? Then it is left out, and said so.
bool left_out(gpk_pack_list* list, const char* path, const char* relative, const char* member_name)
{
    char* child_relative = path_join(relative, member_name);
    char* child_path = path_join(path, member_name);
    bool out = false;
    if (child_relative && child_path) {
        struct stat st;
        const bool is_dir = stat(child_path, &st) == 0 && S_ISDIR(st.st_mode);
        out = pack_ignored(list->ignore, child_relative, is_dir);
        if (out) {
            fprintf(stderr, "Left out: '%s%s'\n", child_relative, is_dir ? "/" : "");
            list->left_out++;
        }
    }
    free(child_relative);
    free(child_path);
    return out;
}

// Notes the member and walks it. False when memory ran out.
bool collect_member(gpk_pack_list* list, pack_record* folder, const char* path, const char* relative,
    const char* member_name, const walk_ancestor* self)
{
    if (left_out(list, path, relative, member_name))
        return true;
    pack_member* member = static_cast<pack_member*>(malloc(sizeof(pack_member)));
    char* name = strdup(member_name);
    if (!member || !name) {
        free(member);
        free(name);
        list->incomplete = true;
        return false;
    }
    member->name = name;
    list_add(&folder->members, &member->link);
    folder->size += static_cast<int64_t>(strlen(member_name)) + 1;

    char* child_path = path_join(path, member_name);
    char* child_relative = path_join(relative, member_name);
    if (child_path && child_relative)
        collect(list, child_path, child_relative, self);
    else
        list->incomplete = true;
    free(child_path);
    free(child_relative);
    return child_path && child_relative;
}

void collect_directory(gpk_pack_list* list, DIR* dir, const char* path, const char* relative,
    const walk_ancestor* self)
{
    char* name = relative ? path_join(relative, nullptr) : strdup("/");
    pack_record* record = name ? new_record(name, 0, true) : nullptr;
    if (!record) {
        free(name);
        list->incomplete = true;
        return;
    }
    for (;;) {
        // readdir tells its end from an error only through errno.
        errno = 0;
        const dirent* entry = readdir(dir);
        if (!entry) {
            if (errno != 0) {
                fprintf(stderr, "Can not read dir: '%s'\n", path);
                list->incomplete = true;
            }
            break;
        }
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        collect_member(list, record, path, relative, entry->d_name, self);
    }
    list_add(&list->records, &record->link);
    fprintf(stderr, "Added dir: '%s' size: %ld\n", record->name, static_cast<long>(record->size));
}

// Adds the tree at `path` to the list: a folder after everything in it.
// `relative` is its name inside the archive, nullptr for the source itself.
void collect(gpk_pack_list* list, const char* path, const char* relative, const walk_ancestor* parent)
{
    DIR* dir = opendir(path);
    if (!dir) {
        // Not a folder, or one that can not be read (left out, like an
        // unreadable file); any other failure (no memory, too many open
        // folders, an I/O error) would leave a folder out unnoticed.
        const int error = errno;
        if (error != ENOTDIR && error != EACCES && error != ENOENT && error != ELOOP)
            list->incomplete = true;
        else
            collect_file(list, path, relative);
        return;
    }
    // Links to folders are followed; one that leads back to a folder on the
    // current way down would never end, so it is left out.
    struct stat st;
    if (fstat(dirfd(dir), &st) != 0) {
        list->incomplete = true;
        closedir(dir);
        return;
    }
    if (is_ancestor(parent, st)) {
        fprintf(stderr, "Skipped link loop: '%s'\n", path);
        closedir(dir);
        return;
    }
    const walk_ancestor self{st.st_dev, st.st_ino, parent};
    collect_directory(list, dir, path, relative, &self);
    closedir(dir);
}

int write_u32(FILE* out, uint64_t value)
{
    unsigned char bytes[4];
    for (int i = 0; i < 4; i++)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    return fwrite(bytes, 1, 4, out) == 4 ? 0 : -1;
}

// Refuses what the format cannot hold: names over 255 bytes, and an archive
// of 2 GiB or more (offsets and sizes are 32 bits; the reader stops at 2 GiB).
int check_limits(gpk_pack_list* list, uint64_t* directory_size)
{
    uint64_t names = 0, data = 0;
    size_t records = 0;
    int result = 0;
    for (list_node* n = list->records.next; n != &list->records; n = n->next, records++) {
        const pack_record* record = static_cast<pack_record*>(list_record(n, 0));
        size_t length = strlen(record->name);
        if (length > max_name_length) {
            fprintf(stderr, "Name longer than 255 bytes: '%s'\n", record->name);
            result = -1;
        }
        names += length + 9;
        data += static_cast<uint64_t>(record->size);
    }
    if (8 + names + data >= static_cast<uint64_t>(gpk_max_archive_size)) {
        fprintf(stderr, "Archive would reach 2 GiB: %llu bytes\n",
            static_cast<unsigned long long>(8 + names + data));
        result = -1;
    }
    if (records > gpk_max_records) {
        fprintf(stderr, "Archive would hold more than %zu entries: %zu\n", gpk_max_records, records);
        result = -1;
    }
    *directory_size = names;
    return result;
}

int write_directory(gpk_pack_list* list, FILE* out, uint64_t directory_size)
{
    if (fwrite("GPK1", 1, 4, out) != 4 || write_u32(out, directory_size) != 0)
        return -1;
    uint64_t offset = 8 + directory_size;
    for (list_node* n = list->records.next; n != &list->records; n = n->next) {
        const pack_record* record = static_cast<pack_record*>(list_record(n, 0));
        char* name = strdup(record->name);
        if (!name)
            return -1;
        ascii_lower_inplace(name);
        size_t length = strlen(name);
        unsigned char length_byte = static_cast<unsigned char>(length);
        bool written = fwrite(&length_byte, 1, 1, out) == 1 && fwrite(name, 1, length, out) == length &&
            write_u32(out, offset) == 0 && write_u32(out, static_cast<uint64_t>(record->size)) == 0;
        free(name);
        if (!written)
            return -1;
        offset += static_cast<uint64_t>(record->size);
    }
    return 0;
}

// Copies exactly the size taken while collecting: a file that changed since
// would shift every entry after it, so that fails the copy.
int copy_file(FILE* out, const char* path, int64_t size)
{
    FILE* in = fopen(path, "rb");
    if (!in)
        return -1;
    char block[4096];
    int64_t left = size;
    while (left > 0) {
        size_t want = left < int64_t(sizeof block) ? size_t(left) : sizeof block;
        size_t got = fread(block, 1, want, in);
        if (got == 0 || fwrite(block, 1, got, out) != got)
            break;
        left -= static_cast<int64_t>(got);
    }
    bool grown = left == 0 && fgetc(in) != EOF;
    bool failed = left != 0 || grown || ferror(in);
    fclose(in);
    return failed ? -1 : 0;
}

int write_members(FILE* out, pack_record* record)
{
    for (list_node* n = record->members.next; n != &record->members; n = n->next) {
        const pack_member* member = static_cast<pack_member*>(list_record(n, 0));
        size_t length = strlen(member->name);
        if (fwrite(member->name, 1, length, out) != length || fputc('\n', out) == EOF)
            return -1;
    }
    return 0;
}

int write_data(gpk_pack_list* list, FILE* out)
{
    for (list_node* n = list->records.next; n != &list->records; n = n->next) {
        pack_record* record = static_cast<pack_record*>(list_record(n, 0));
        if (record->is_directory) {
            if (write_members(out, record) != 0)
                return -1;
            continue;
        }
        char* path = path_join(list->source, record->name);
        int copied = path ? copy_file(out, path, record->size) : -1;
        free(path);
        if (copied != 0) {
            fprintf(stderr, "Error while copy file '%s'...\n", record->name);
            return -1;
        }
    }
    return 0;
}

int write_archive(gpk_pack_list* list, const char* output)
{
    uint64_t directory_size = 0;
    if (list->incomplete || check_limits(list, &directory_size) != 0)
        return -1;
    FILE* out = fopen(output, "wb");
    if (!out)
        return -1;
    int result = write_directory(list, out, directory_size) == 0 && write_data(list, out) == 0 ? 0 : -1;
    // The last buffered block is written on close: a failure there is a short write.
    if (fclose(out) != 0)
        result = -1;
    return result;
}

// Reads the source's .packignore, if it has one. One that exists but can't
// be read fails the pack: what it lists would end up in the archive.
void read_ignore(gpk_pack_list* list)
{
    constexpr long max_size = 64 * 1024;
    char* path = path_join(list->source, ".packignore");
    if (!path) {
        list->incomplete = true;
        return;
    }
    FILE* file = fopen(path, "rb");
    if (!file) {
        // None there (or the source is not a folder): nothing is left out.
        if (errno != ENOENT && errno != ENOTDIR)
            list->incomplete = true;
        free(path);
        return;
    }
    char* text = static_cast<char*>(malloc(max_size + 1));
    size_t n = text ? fread(text, 1, max_size + 1, file) : 0;
    if (!text || ferror(file) || n > static_cast<size_t>(max_size)) {
        fprintf(stderr, "Can not read: '%s'\n", path);
        free(text);
        text = nullptr;
        list->incomplete = true;
    } else {
        text[n] = '\0';
    }
    fclose(file);
    free(path);
    list->ignore = text;
}

} // namespace

gpk_pack_list* gpk_pack_collect(const char* source)
{
    gpk_pack_list* list = static_cast<gpk_pack_list*>(calloc(1, sizeof(gpk_pack_list)));
    if (!list)
        return nullptr;
    list_init(&list->records);
    list->source = strdup(source ? source : "");
    if (!list->source) {
        free(list);
        return nullptr;
    }
    path_fix_separators(list->source);
    // Every trailing '/' goes, but a lone "/" stays the root.
    size_t length = strlen(list->source);
    while (length > 1 && list->source[length - 1] == '/')
        list->source[--length] = '\0';
    read_ignore(list);
    collect(list, list->source, nullptr, nullptr);
    if (list->left_out > 0)
        fprintf(stderr, "Left out %d %s by .packignore\n", list->left_out,
            list->left_out == 1 ? "entry" : "entries");
    return list;
}

int gpk_pack_write(gpk_pack_list* list, const char* output)
{
    int result = list && output ? write_archive(list, output) : -1;
    if (list)
        free_pack_list(list);
    if (result != 0)
        fputs("Error creating gpk file...\n", stderr);
    return result;
}

int gpk_pack(const char* output, const char* source)
{
    gpk_pack_list* list = gpk_pack_collect(source);
    // A source that does not exist would give an empty archive and look
    // like a success.
    if (list && access(list->source, F_OK) != 0) {
        fprintf(stderr, "Can not open dir: '%s'\n", list->source);
        free_pack_list(list);
        list = nullptr;
    }
    return gpk_pack_write(list, output);
}
