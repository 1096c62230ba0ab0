#ifndef QUORVGUI_CONSOLE_H
#define QUORVGUI_CONSOLE_H
/* The console panes. */
#include "../clients/GuiState.h"

#include <exec/interfaces.h>

struct Window;

struct Object* NewConsoleGadget(uint32 cpu);
/* Takes no semaphore itself, unlike GuiConsoleOut, which changes the same lists. */
void ClearConsole(struct ConsoleList* list, struct Object* pane);

void SetGadgetAttrsRefresh(struct Window* window, struct Object* gadget, const struct TagItem* attributes);

/* The same with the attributes written in place, ending in TAG_END. */
template <class... A> inline void SetGadgetAttrsRefreshTags(struct Window* window, struct Object* gadget, A... tags)
{
    /* Declares qv_words, which must end in the caller's TAG_END to be read as a tag list. */
    QV_TAG_WORDS(tags);
    SetGadgetAttrsRefresh(window, gadget, reinterpret_cast<const struct TagItem*>(qv_words));
}

#endif
