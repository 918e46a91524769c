// The keyed hash of signed requests and replies: SHA-1 and HMAC-SHA1 (20-byte digests), a comparison of
// digests that takes the same time wherever they differ, and the wiping of key material once it is used.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr size_t kSha1DigestSize = 20;

void cm_Sha1(const uint8_t* data, size_t length, uint8_t digest[kSha1DigestSize]);
void cm_HmacSha1(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t length,
                 uint8_t mac[kSha1DigestSize]);
// True when the two digests are equal; every byte is compared whatever the first difference.
bool cm_DigestsEqual(const uint8_t* a, const uint8_t* b, size_t length);
// Overwrites the bytes with zeros in a way the compiler does not drop.
void cm_WipeBytes(void* bytes, size_t length);
