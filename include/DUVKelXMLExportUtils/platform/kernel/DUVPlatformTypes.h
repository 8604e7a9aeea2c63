// Basic result codes and scalar types shared by every platform and library interface.
#ifndef DUVPlatformTypes_H
#define DUVPlatformTypes_H

#include <cstdint>

// Result of every fallible operation: negative means failure.
typedef std::int32_t HRESULT;

#ifndef S_OK
#define S_OK ((HRESULT)0)
#endif
#ifndef S_FALSE
#define S_FALSE ((HRESULT)1)
#endif
#ifndef E_FAIL
#define E_FAIL ((HRESULT)0x80004005)
#endif
#ifndef E_NOINTERFACE
#define E_NOINTERFACE ((HRESULT)0x80004002)
#endif
#ifndef E_INVALIDARG
#define E_INVALIDARG ((HRESULT)0x80070057)
#endif
#ifndef E_OUTOFMEMORY
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#endif
#ifndef SUCCEEDED
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#endif
#ifndef FAILED
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#endif

// Reference counts as answered by AddRef/Release.
typedef unsigned long ULONG;

// A system wide string: 16-bit characters, NUL-terminated, length-prefixed.
// Made by DUVUnicodeString::ConvertToBSTR; released with SysFreeString.
typedef unsigned short* BSTR;

#endif
