// Intrusive, circular, doubly linked list. The links live inside the records
// they chain; the list never allocates or frees anything.
#pragma once

#include <cstddef>

struct list_node {
    list_node* next;
    list_node* prev;
};

// A head that starts empty without a call to list_init:
//     list_node extensions = LIST_HEAD_INIT(extensions);
#define LIST_HEAD_INIT(name) { &(name), &(name) }

inline void list_init(list_node* node)
{
    node->next = node;
    node->prev = node;
}

inline void list_insert_between(list_node* node, list_node* prev, list_node* next)
{
    node->next = next;
    node->prev = prev;
    prev->next = node;
    next->prev = node;
}

// Inserts the node directly after the head: it becomes the first element.
inline void list_add(list_node* head, list_node* node)
{
    list_insert_between(node, head, head->next);
}

// Inserts the node directly before the head: it becomes the last element.
inline void list_add_tail(list_node* head, list_node* node)
{
    list_insert_between(node, head->prev, head);
}

inline bool list_empty(const list_node* head)
{
    return head->next == head;
}

// Unlinks the node. Its own fields still point at its former neighbours:
// re-initialise it before using it as a head, and never unlink it twice.
inline void list_del(list_node* node)
{
    node->next->prev = node->prev;
    node->prev->next = node->next;
}

// The record that holds the node, its list member sitting at `offset`.
inline void* list_record(list_node* node, size_t offset)
{
    return reinterpret_cast<char*>(node) - offset;
}

// The record of the first element, or nullptr for an empty list.
inline void* list_first(list_node* head, size_t offset)
{
    return list_empty(head) ? nullptr : list_record(head->next, offset);
}
