// Reference-counted cache over intrusive lists, with a name and a value index.
#include "parlour/refcache.h"

#include "parlour/list.h"

#include <cstdlib>
#include <cstring>

namespace {

// Names and values are each hashed modulo this many bucket heads.
constexpr int bucket_count = 511;

struct refcache_item;

// One bucket membership of an item; the list node comes first.
struct refcache_link {
    list_node node;
    refcache_item* item;
};

struct refcache_item {
    list_node node; // in the in-use list or the idle list
    refcache_link* name_link;
    refcache_link* value_link;
    char* name;
    void* value;
    int count;
};

// Offset 0 holds because node is the first member. item_of_link does the same for the link's node
// and then follows its back pointer.
refcache_item* item_of(list_node* node)
{
    return static_cast<refcache_item*>(list_record(node, 0));
}

refcache_item* item_of_link(list_node* node)
{
    return static_cast<refcache_link*>(list_record(node, 0))->item;
}

} // namespace

struct refcache {
    list_node in_use; // count above 0, newest first
    list_node idle;   // count 0, in the order they dropped to 0
    refcache_release_fn release;
    list_node names[bucket_count];
    list_node values[bucket_count];
};

uint64_t refcache_name_hash(const char* name)
{
    uint64_t hash = 0;
    for (const char* p = name; *p; p++) {
        // Bytes 0x80 and above add a negative amount.
        int64_t byte = static_cast<signed char>(*p);
        // For example, "ab" hashes to 97 * 65599 + 98 = 6,363,201, which name_bucket puts in
        // bucket 229.
        hash = hash * 65599 + static_cast<uint64_t>(byte);
    }
    return hash;
}

uint64_t refcache_value_hash(const void* value)
{
    // Thomas Wang's 64-bit integer hash.
    uint64_t key = reinterpret_cast<uintptr_t>(value);
    key = (key << 21) - key - 1;
    key ^= key >> 24;
    key *= 265;
    key ^= key >> 14;
    key *= 21;
    key ^= key >> 28;
    key += key << 31;
    return key;
}

namespace {

list_node* name_bucket(refcache* cache, const char* name)
{
    return &cache->names[refcache_name_hash(name) % bucket_count];
}

list_node* value_bucket(refcache* cache, const void* value)
{
    return &cache->values[refcache_value_hash(value) % bucket_count];
}

refcache_item* find_by_name(refcache* cache, const char* name)
{
    list_node* bucket = name_bucket(cache, name);
    // Only one bucket is walked, comparing full names. Two names in the same bucket cost one
    // strcmp each.
    for (list_node* n = bucket->next; n != bucket; n = n->next) {
        refcache_item* item = item_of_link(n);
        if (strcmp(item->name, name) == 0)
            return item;
    }
    return nullptr;
}

refcache_item* find_by_value(refcache* cache, const void* value)
{
    list_node* bucket = value_bucket(cache, value);
    for (list_node* n = bucket->next; n != bucket; n = n->next) {
        refcache_item* item = item_of_link(n);
        // Matching is by pointer identity, not by what the value points to.
        if (item->value == value)
            return item;
    }
    return nullptr;
}

void free_item(refcache_item* item)
{
    // This also frees a half-built item from refcache_add: calloc left the missing pointers null,
    // and free(nullptr) does nothing.
    free(item->name);
    free(item->name_link);
    free(item->value_link);
    free(item);
}

// Unlinks, hands an unreferenced value to the callback, frees; each item of
// the list in turn, front to back.
void drain(refcache* cache, list_node* list)
{
    while (!list_empty(list)) {
        refcache_item* item = item_of(list->next);
        list_del(&item->node);
        list_del(&item->name_link->node);
        list_del(&item->value_link->node);
        // Only items whose count reached 0 go to the callback. Items still in use are freed
        // without it.
        if (cache->release && item->count == 0)
            cache->release(item->value);
        free_item(item);
    }
}

} // namespace

refcache* refcache_create(refcache_release_fn release)
{
    refcache* cache = static_cast<refcache*>(malloc(sizeof(refcache)));
    if (!cache)
        return nullptr;
    list_init(&cache->in_use);
    list_init(&cache->idle);
    // release may be nullptr; then drain calls nothing.
    cache->release = release;
    for (int i = 0; i < bucket_count; i++) {
        list_init(&cache->names[i]);
        list_init(&cache->values[i]);
    }
    return cache;
}

int refcache_add(refcache* cache, const char* name, void* value)
{
    if (!cache || !name)
        return -1;
    // A name already present adds nothing and still returns 0. Its count is not raised, and the
    // new value is not recorded.
    if (find_by_name(cache, name))
        return 0;
    refcache_item* item = static_cast<refcache_item*>(calloc(1, sizeof(refcache_item)));
    if (!item)
        return -1;
    item->name_link = static_cast<refcache_link*>(malloc(sizeof(refcache_link)));
    item->value_link = static_cast<refcache_link*>(malloc(sizeof(refcache_link)));
    item->name = strdup(name);
    if (!item->name_link || !item->value_link || !item->name) {
        free_item(item);
        return -1;
    }
    item->value = value;
    item->count = 1;
    item->name_link->item = item;
    item->value_link->item = item;
    list_add(&cache->in_use, &item->node);
    list_add(name_bucket(cache, name), &item->name_link->node);
    list_add(value_bucket(cache, value), &item->value_link->node);
    return 0;
}

int refcache_release(refcache* cache, void* value)
{
    if (!cache || !value)
        return -1;
    refcache_item* item = find_by_value(cache, value);
    // An idle item gives -1, so the count never goes below 0.
    if (!item || item->count == 0)
        return -1;
    // At 0 the item moves to the idle tail. It stays findable by name and value, and its value
    // reaches release only in refcache_destroy.
    if (--item->count == 0) {
        list_del(&item->node);
        list_add_tail(&cache->idle, &item->node);
    }
    return 0;
}

void* refcache_find(refcache* cache, const char* name)
{
    if (!cache || !name)
        return nullptr;
    // Finding does not change the count, and idle items are returned too.
    refcache_item* item = find_by_name(cache, name);
    return item ? item->value : nullptr;
}

void refcache_destroy(refcache* cache)
{
    if (!cache)
        return;
    // In-use items are freed first, then idle ones, and only the idle values reach the callback.
    drain(cache, &cache->in_use);
    drain(cache, &cache->idle);
    free(cache);
}
