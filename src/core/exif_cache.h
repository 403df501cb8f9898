#ifndef KESTRUNE_CORE_EXIF_CACHE_H
#define KESTRUNE_CORE_EXIF_CACHE_H

// Placeholder until the EXIF reader lands.
class ExifCache
{
};

#endif
