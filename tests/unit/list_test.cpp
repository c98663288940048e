// The intrusive list: order conventions, unlinking and first-element access.
#include "parlour/list.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {

// The link sits second here, so record lookups must honour the offset.
struct item {
    int id;
    list_node link;
};

// Passed to list_record and list_first to step from an embedded node back to its item. Because id
// comes first the offset is not zero, so a lookup that ignored it would return the wrong address.
constexpr size_t link_offset = offsetof(item, link);

// Follows next from the head until it comes back to the head, so the head is a sentinel and yields
// no id. At each node it also checks that both neighbours point back to it.
std::vector<int> walk(list_node* head)
{
    std::vector<int> ids;
    for (list_node* n = head->next; n != head; n = n->next) {
        EXPECT_EQ(n->next->prev, n);
        EXPECT_EQ(n->prev->next, n);
        ids.push_back(static_cast<item*>(list_record(n, link_offset))->id);
    }
    return ids;
}

TEST(List, AddPutsNewestFirstAndAddTailKeepsArrival)
{
    item a{1, {}}, b{2, {}}, c{3, {}};
    list_node front, back;
    list_init(&front);
    // list_add inserts right after the head, so adding 1, 2, 3 reads back 3, 2, 1. list_add_tail
    // inserts before the head and keeps arrival order.
    list_add(&front, &a.link);
    list_add(&front, &b.link);
    list_add(&front, &c.link);
    EXPECT_EQ(walk(&front), (std::vector<int>{3, 2, 1}));

    item d{4, {}}, e{5, {}}, f{6, {}};
    list_init(&back);
    list_add_tail(&back, &d.link);
    list_add_tail(&back, &e.link);
    list_add_tail(&back, &f.link);
    EXPECT_EQ(walk(&back), (std::vector<int>{4, 5, 6}));

    list_del(&e.link);
    EXPECT_EQ(walk(&back), (std::vector<int>{4, 6}));
}

TEST(List, FirstAndRemovingTheOnlyElement)
{
    list_node head = LIST_HEAD_INIT(head);
    EXPECT_TRUE(list_empty(&head));
    EXPECT_EQ(list_first(&head, link_offset), nullptr);

    item only{7, {}};
    list_add(&head, &only.link);
    EXPECT_FALSE(list_empty(&head));
    EXPECT_EQ(list_first(&head, link_offset), &only);

    list_del(&only.link);
    EXPECT_TRUE(list_empty(&head));
    // list_empty is judged by next, so prev is checked separately to show both head links came
    // back to the head.
    EXPECT_EQ(head.prev, &head);
    // The removed node keeps pointing at its former neighbours.
    EXPECT_EQ(only.link.next, &head);
    EXPECT_EQ(only.link.prev, &head);
}

TEST(List, DrainingWalkEmptiesTheList)
{
    item records[4] = {{0, {}}, {1, {}}, {2, {}}, {3, {}}};
    list_node head;
    list_init(&head);
    for (item& r : records)
        list_add_tail(&head, &r.link);
    std::vector<int> drained;
    // Each pass unlinks the current first item, so the next pass sees a new first element. The
    // loop ends when the head points to itself.
    while (!list_empty(&head)) {
        item* first = static_cast<item*>(list_first(&head, link_offset));
        list_del(&first->link);
        drained.push_back(first->id);
    }
    EXPECT_EQ(drained, (std::vector<int>{0, 1, 2, 3}));
}

} // namespace
