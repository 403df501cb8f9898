/* locale_charset() as GNU libcharset declares it: the name of the ANSI code page, such as "CP936". */
#ifndef KESTRUNE_WIN_LOCALCHARSET_H
#define KESTRUNE_WIN_LOCALCHARSET_H

#ifdef __cplusplus
extern "C" {
#endif

const char* locale_charset(void);

#ifdef __cplusplus
}
#endif

#endif
