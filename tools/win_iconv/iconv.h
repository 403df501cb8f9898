/* A small iconv for Windows over the Win32 code-page functions (MultiByteToWideChar and
 * WideCharToMultiByte), enough for FreeXL: conversions between UTF-8, UTF-16LE and the code pages
 * Windows knows, named "CP936", "UTF-8", "UTF-16LE", "ASCII", "MacRoman" and a few common aliases.
 * Each call converts its whole input at once. */
#ifndef KESTRUNE_WIN_ICONV_H
#define KESTRUNE_WIN_ICONV_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* iconv_t;

iconv_t iconv_open(const char* tocode, const char* fromcode);
size_t iconv(iconv_t cd, char** inbuf, size_t* inbytesleft, char** outbuf, size_t* outbytesleft);
int iconv_close(iconv_t cd);

#ifdef __cplusplus
}
#endif

#endif
