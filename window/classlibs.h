/*
 * Gives the interface pointers stored in gui.classLibs typed names for method calls. BuildGui
 * fills that table first, and CloseClassLibraries sets its entries back to NULL, so DestroyGui,
 * which calls through these names, has to run before it.
 */
#ifndef QUORVGUI_CLASSLIBS_H
#define QUORVGUI_CLASSLIBS_H
/* The class and support libraries' interfaces, while the GUI has them open. */
#include "../clients/GuiState.h"

#include <interfaces/classes.h>
#include <interfaces/gadtools.h>
#include <interfaces/icon.h>
#include <interfaces/workbench.h>

/* The cast checks nothing: type must match the library that classLibNames lists at index n. The
   table is read at every use. */
#define CLASSIFACE(type, n) (reinterpret_cast<type*>(gui.classLibs[n].iface))

#define IIcon CLASSIFACE(struct IconIFace, CLASSLIB_ICON)
#define IWorkbench CLASSIFACE(struct WorkbenchIFace, CLASSLIB_WORKBENCH)
#define IGadTools CLASSIFACE(struct GadToolsIFace, CLASSLIB_GADTOOLS)
#define IARexxClass CLASSIFACE(struct ClassIFace, CLASSLIB_AREXX)
#define IWindowClass CLASSIFACE(struct ClassIFace, CLASSLIB_WINDOW)
#define IRequesterClass CLASSIFACE(struct ClassIFace, CLASSLIB_REQUESTER)
#define ILayout CLASSIFACE(struct LayoutIFace, CLASSLIB_LAYOUT)
/* DestroyGui tests this for NULL before it frees the console lines. */
#define IListBrowser CLASSIFACE(struct ListBrowserIFace, CLASSLIB_LISTBROWSER)
#define IGetFontClass CLASSIFACE(struct ClassIFace, CLASSLIB_GETFONT)
#define IButtonClass CLASSIFACE(struct ClassIFace, CLASSLIB_BUTTON)
#define ICheckBoxClass CLASSIFACE(struct ClassIFace, CLASSLIB_CHECKBOX)
#define IIntegerClass CLASSIFACE(struct ClassIFace, CLASSLIB_INTEGER)
#define IChooserClass CLASSIFACE(struct ClassIFace, CLASSLIB_CHOOSER)
#define ILabelClass CLASSIFACE(struct ClassIFace, CLASSLIB_LABEL)

#endif
