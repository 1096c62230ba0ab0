#ifndef UTILITY_TAGITEM_H
#define UTILITY_TAGITEM_H
/* Tag lists and their special tags. */
#include <exec/types.h>

typedef std::uintptr_t Tag;

/* One entry of a tag list: an attribute and its value. Values are pointer sized so
 * that a pointer or a 32-bit number fits alike. */
struct TagItem {
    Tag ti_Tag;
    std::uintptr_t ti_Data;
};

#define TAG_DONE 0UL   /* ends the list */
#define TAG_END 0UL
#define TAG_IGNORE 1UL /* skip this entry */
#define TAG_MORE 2UL   /* ti_Data is the next list */
#define TAG_SKIP 3UL   /* skip this and the next ti_Data entries */
#define TAG_USER 0x80000000UL

#endif
