// Reference-counted cache: values (opaque pointers) stored under unique
// names, found by name or by value. Destroying the cache hands every value
// that nobody references any more to the release callback.
#pragma once

#include <cstdint>

struct refcache;
using refcache_release_fn = void (*)(void* value);

// A new empty cache, or nullptr when memory runs out. `release` may be null.
refcache* refcache_create(refcache_release_fn release);

// Stores `value` under `name` with one reference. A name already present keeps
// its earlier value (the new one stays with the caller) and still gives 0.
// -1 for a null cache or name, or when memory runs out.
int refcache_add(refcache* cache, const char* name, void* value);

// Drops one reference of the item holding `value` (the one added last when
// several do). 0 when a reference was dropped; -1 for an unknown value or an
// item with no references left.
int refcache_release(refcache* cache, void* value);

// The value stored under `name` (case matters), or nullptr. Takes no reference.
void* refcache_find(refcache* cache, const char* name);

// Frees every item: first the referenced ones, newest first, without a
// callback; then the released ones in the order they were released, each
// handed to the callback. A null cache is ignored.
void refcache_destroy(refcache* cache);

// The two hashes, exposed for their tests. Bucket = hash % 511.
uint64_t refcache_name_hash(const char* name);
uint64_t refcache_value_hash(const void* value);
