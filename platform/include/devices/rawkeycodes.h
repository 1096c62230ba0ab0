#ifndef DEVICES_RAWKEYCODES_H
#define DEVICES_RAWKEYCODES_H
/* The raw key codes of the keys that are not letters or digits, as a window's
 * IDCMP_RAWKEY (and WMHI_RAWKEY) gives them; a key's release has
 * IECODE_UP_PREFIX added (intuition/intuition.h). */

#define RAWKEY_SPACE 0x40
#define RAWKEY_BACKSPACE 0x41
#define RAWKEY_TAB 0x42
#define RAWKEY_RETURN 0x44
#define RAWKEY_ESC 0x45
#define RAWKEY_DEL 0x46
#define RAWKEY_CRSRUP 0x4C
#define RAWKEY_CRSRDOWN 0x4D
#define RAWKEY_CRSRRIGHT 0x4E
#define RAWKEY_CRSRLEFT 0x4F
#define RAWKEY_F1 0x50 /* F1 to F10 follow each other */
#define RAWKEY_F10 0x59
#define RAWKEY_HELP 0x5F

#endif
