// Symbol export of the shared libraries. Both are built with hidden symbols: a public class, function or object is
// exported only where its declaration carries DUV_API.
#ifndef DUVExport_H
#define DUVExport_H

#if defined(__GNUC__) || defined(__clang__)
#define DUV_API __attribute__((visibility("default")))
#else
#define DUV_API
#endif

#endif
