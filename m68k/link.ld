/* A 68K program linked at 0 with its relocations kept (ld -q), for tohunk to
 * make a hunk file of: the entry first, then the code with its constants as
 * the code hunk, the data as the data hunk and the bss as the BSS hunk. */
ENTRY(_start)
SECTIONS
{
  . = 0;
  .text : { KEEP(*(.text.start)) *(.text .text.*) *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  /* A page at the start of the bss: the engine watches stores to pages that
   * hold translated code, slowly, and leaks what it watches them with; the bss
   * is allocated apart, but may come right after the code. */
  .bss : { . = . + 4096; *(.bss .bss.* COMMON) }
  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.gnu.attributes) }
}
