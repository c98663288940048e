/*
 * Replaces allocation, stdio and directory calls of the C library through the linker's --wrap
 * names, so that each __wrap_ function stands in for the call and __real_ reaches the library.
 * fault_arm starts a window in which calls of the armed kinds are counted and the numbered one
 * fails with a plausible errno. While armed, blocks, streams and folders that are handed out are
 * recorded, and they are dropped when given back. A failed read or write marks its stream so that
 * ferror reports it until fclose. A separate wrapper over a Lua state's allocator fails its Nth
 * growing allocation.
 */
#include "fault_injection.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <set>
#include <sys/types.h>
#include <unordered_set>

extern "C" {
void* __real_malloc(size_t);
void* __real_calloc(size_t, size_t);
void* __real_realloc(void*, size_t);
void __real_free(void*);
char* __real_strdup(const char*);
FILE* __real_fopen(const char*, const char*);
int __real_fclose(FILE*);
size_t __real_fread(void*, size_t, size_t, FILE*);
size_t __real_fwrite(const void*, size_t, size_t, FILE*);
int __real_fgetc(FILE*);
int __real_fputc(int, FILE*);
int __real_fseeko(FILE*, off_t, int);
off_t __real_ftello(FILE*);
int __real_ferror(FILE*);
DIR* __real_opendir(const char*);
int __real_closedir(DIR*);
struct dirent* __real_readdir(DIR*);
}

namespace {

// counted only advances for calls of a kind in the armed_kinds bitmask, and fail_at_call 0 can
// never match because counted is at least 1 after its increment.
unsigned armed_kinds;
long counted, fail_at_call;
bool fired;
// The sets are std containers: their own memory comes from operator new
// in the shared C++ library, which is not wrapped.
std::unordered_set<void*>* blocks;
std::unordered_set<FILE*>* streams;
std::unordered_set<DIR*>* folders;
std::set<FILE*>* failed_streams; // reads that "failed": ferror stays set

// With fail_at_call 3, the first two armed calls go through and the third returns true. Later
// calls keep counting but never fail again.
bool should_fail(fault_kind kind)
{
    if (!(armed_kinds & kind))
        return false;
    if (++counted != fail_at_call)
        return false;
    fired = true;
    return true;
}

// Blocks taken before fault_arm are never recorded, so freeing them inside the window leaves the
// held count unchanged.
void hold(void* p)
{
    if (p && blocks && armed_kinds)
        blocks->insert(p);
}

} // namespace

// Creates the sets on the first call. Until then every wrapper skips tracking through its null
// checks. failed_streams is not cleared here: a stream's mark ends only at its fclose.
void fault_arm(unsigned kinds, long fail_at)
{
    if (!blocks) {
        blocks = new std::unordered_set<void*>;
        streams = new std::unordered_set<FILE*>;
        folders = new std::unordered_set<DIR*>;
        failed_streams = new std::set<FILE*>;
    }
    blocks->clear();
    streams->clear();
    folders->clear();
    counted = 0;
    fail_at_call = fail_at;
    fired = false;
    armed_kinds = kinds;
}

// The held sets are kept so that the fault_held_ counts can still be read after disarming.
long fault_disarm()
{
    armed_kinds = 0;
    return counted;
}

size_t fault_held_blocks() { return blocks ? blocks->size() : 0; }
size_t fault_held_streams() { return streams ? streams->size() : 0; }
size_t fault_held_folders() { return folders ? folders->size() : 0; }
bool fault_fired() { return fired; }

extern "C" {

void* __wrap_malloc(size_t size)
{
    if (should_fail(fault_alloc))
        return nullptr;
    void* p = __real_malloc(size);
    hold(p);
    return p;
}

void* __wrap_calloc(size_t count, size_t size)
{
    if (should_fail(fault_alloc))
        return nullptr;
    void* p = __real_calloc(count, size);
    hold(p);
    return p;
}

// A size of 0 is never failed. The old pointer is forgotten only once it is really gone: on a
// failed grow it stays valid and stays held.
void* __wrap_realloc(void* old, size_t size)
{
    if (size > 0 && should_fail(fault_alloc))
        return nullptr;
    void* p = __real_realloc(old, size);
    if (blocks && old && (p || size == 0))
        blocks->erase(old);
    hold(p);
    return p;
}

void __wrap_free(void* p)
{
    if (p && blocks)
        blocks->erase(p);
    __real_free(p);
}

char* __wrap_strdup(const char* text)
{
    if (should_fail(fault_alloc)) {
        errno = ENOMEM;
        return nullptr;
    }
    // Through the wrapped malloc, so that free() sees a block it knows.
    const size_t n = strlen(text) + 1;
    // The call was already counted above, so the copy comes from the real malloc and hold records
    // it, letting the wrapped free drop it.
    char* copy = static_cast<char*>(__real_malloc(n));
    if (copy) {
        memcpy(copy, text, n);
        hold(copy);
    }
    return copy;
}

FILE* __wrap_fopen(const char* path, const char* mode)
{
    if (should_fail(fault_io)) {
        errno = EIO;
        return nullptr;
    }
    FILE* f = __real_fopen(path, mode);
    if (f && streams && armed_kinds)
        streams->insert(f);
    return f;
}

// The stream is untracked before the real close, which runs even when a failure is injected, so an
// injected EOF still releases it.
int __wrap_fclose(FILE* f)
{
    if (streams)
        streams->erase(f);
    if (failed_streams)
        failed_streams->erase(f);
    const bool fail = should_fail(fault_io);
    const int result = __real_fclose(f); // the stream is closed either way
    if (fail) {
        errno = EIO;
        return EOF;
    }
    return result;
}

// should_fail is only true after fault_arm, which created failed_streams. The mark lets the
// caller's ferror tell this zero from the end of the file.
size_t __wrap_fread(void* buffer, size_t size, size_t count, FILE* f)
{
    if (should_fail(fault_io)) {
        failed_streams->insert(f);
        errno = EIO;
        return 0;
    }
    return __real_fread(buffer, size, count, f);
}

size_t __wrap_fwrite(const void* buffer, size_t size, size_t count, FILE* f)
{
    if (should_fail(fault_io)) {
        failed_streams->insert(f);
        errno = ENOSPC;
        return 0;
    }
    return __real_fwrite(buffer, size, count, f);
}

int __wrap_fgetc(FILE* f)
{
    if (should_fail(fault_io)) {
        failed_streams->insert(f);
        errno = EIO;
        return EOF;
    }
    return __real_fgetc(f);
}

int __wrap_fputc(int c, FILE* f)
{
    if (should_fail(fault_io)) {
        failed_streams->insert(f);
        errno = ENOSPC;
        return EOF;
    }
    return __real_fputc(c, f);
}

int __wrap_fseeko(FILE* f, off_t offset, int whence)
{
    if (should_fail(fault_io)) {
        errno = EIO;
        return -1;
    }
    return __real_fseeko(f, offset, whence);
}

off_t __wrap_ftello(FILE* f)
{
    if (should_fail(fault_io)) {
        errno = EIO;
        return -1;
    }
    return __real_ftello(f);
}

// Reports an injected failure even though the real stream has no error flag set.
int __wrap_ferror(FILE* f)
{
    if (failed_streams && failed_streams->count(f))
        return 1;
    return __real_ferror(f);
}

DIR* __wrap_opendir(const char* path)
{
    if (should_fail(fault_io)) {
        errno = EIO;
        return nullptr;
    }
    DIR* d = __real_opendir(path);
    if (d && folders && armed_kinds)
        folders->insert(d);
    return d;
}

// Never fails, so a cleanup path can always close its folder.
int __wrap_closedir(DIR* d)
{
    if (folders)
        folders->erase(d);
    return __real_closedir(d);
}

struct dirent* __wrap_readdir(DIR* d)
{
    if (should_fail(fault_io)) {
        errno = EIO;
        return nullptr;
    }
    return __real_readdir(d);
}

} // extern "C"

namespace {

// Holds the state's own allocator and userdata, with a count of growing requests.
struct lua_allocator {
    lua_Alloc original;
    void* original_data;
    long count, fail_at;
};

lua_allocator lua_wrapper;

// Frees (new_size 0) and shrinks pass straight through uncounted. With fail_at 2, the second
// growing request returns nullptr.
void* failing_lua_alloc(void* ud, void* block, size_t old_size, size_t new_size)
{
    auto* a = static_cast<lua_allocator*>(ud);
    if (new_size > old_size && ++a->count == a->fail_at)
        return nullptr;
    return a->original(a->original_data, block, old_size, new_size);
}

} // namespace

// lua_wrapper is a single static, so only one state can be wrapped at a time, and each wrap
// restarts the count.
void fault_wrap_lua_allocator(lua_State* L, long fail_at)
{
    lua_wrapper.original = lua_getallocf(L, &lua_wrapper.original_data);
    lua_wrapper.count = 0;
    lua_wrapper.fail_at = fail_at;
    lua_setallocf(L, failing_lua_alloc, &lua_wrapper);
}

void fault_unwrap_lua_allocator(lua_State* L)
{
    lua_setallocf(L, lua_wrapper.original, lua_wrapper.original_data);
}

long fault_lua_allocations()
{
    return lua_wrapper.count;
}
