/*
 * Signs and checks Ed25519 signatures, derives keys from 32-byte seeds, and hashes with
 * BLAKE2b-512. The curve code runs on field arithmetic modulo 2^255 - 19 and on points in extended
 * coordinates. A secret is the seed followed by the packed public key: ed25519_secret_from_seed
 * fills both halves and ed25519_sign reads both. Signing sets R = r·B and S = r + h·a mod L, and
 * verifying recomputes h and checks that S·B + h·(-A) packs to R. The curve constants are computed
 * on first use and shared by every later call.
 */
#include "platform/ed25519.hpp"

#include <cstring>

namespace velk::platform {

namespace {

// Field elements mod 2^255 - 19 as sixteen 16-bit limbs held in 64-bit integers: slow, small
// and free of data-dependent branches, which is all a signature check needs.
using Fe = std::array<std::int64_t, 16>;

// Brings each limb back to 16 bits and pushes the excess into the next limb. The carry out of the
// top limb wraps into limb 0 times 38, because 2^256 = 2·(2^255 - 19) + 38. Adding 2^16 before the
// shift and taking 1 off the carry keeps the shift well defined for negative limbs, and the net
// change in value is zero. The wrap can leave limb 0 large again, which is why callers run several
// passes.
void carry(Fe& o) {
  for (int i = 0; i < 16; ++i) {
    o[i] += (1LL << 16);
    std::int64_t c = o[i] >> 16;
    if (i < 15)
      o[i + 1] += c - 1;
    else
      o[0] += 38 * (c - 1);
    o[i] -= c << 16;
  }
}

// Swaps p and q when b is 1 and leaves both when b is 0, without branching: c is all ones for b =
// 1 and zero for b = 0, so t is either p XOR q or nothing. b must be 0 or 1.
void select(Fe& p, Fe& q, int b) {
  std::int64_t c = ~(b - 1);
  for (int i = 0; i < 16; ++i) {
    std::int64_t t = c & (p[i] ^ q[i]);
    p[i] ^= t;
    q[i] ^= t;
  }
}

// Writes the fully reduced value as 32 little-endian bytes. Three carry passes settle every limb
// into 16 bits, then each of the two rounds tries t - p and keeps it only when it did not go
// negative.
void pack(std::uint8_t* o, const Fe& n) {
  Fe m{}, t = n;
  carry(t);
  carry(t);
  carry(t);
  for (int j = 0; j < 2; ++j) {
    m[0] = t[0] - 0xffed;
    for (int i = 1; i < 15; ++i) {
      // Bit 16 of the limb below is its borrow; that limb is then masked back to 16 bits.
      m[i] = t[i] - 0xffff - ((m[i - 1] >> 16) & 1);
      m[i - 1] &= 0xffff;
    }
    m[15] = t[15] - 0x7fff - ((m[14] >> 16) & 1);
    // b is 1 when the subtraction borrowed out of the top limb (t < p), so t stays; b = 0 swaps t
    // - p into t.
    int b = static_cast<int>((m[15] >> 16) & 1);
    m[14] &= 0xffff;
    select(t, m, 1 - b);
  }
  for (int i = 0; i < 16; ++i) {
    o[2 * i] = static_cast<std::uint8_t>(t[i] & 0xff);
    o[2 * i + 1] = static_cast<std::uint8_t>(t[i] >> 8);
  }
}

// Compares reduced bytes, since two limb arrays can hold the same field value in different forms.
bool differ(const Fe& a, const Fe& b) {
  std::uint8_t c[32], d[32];
  pack(c, a);
  pack(d, b);
  return std::memcmp(c, d, 32) != 0;
}

// The low bit of the reduced value, used as the sign of x in point encodings.
std::uint8_t parity(const Fe& a) {
  std::uint8_t d[32];
  pack(d, a);
  return d[0] & 1;
}

// Drops the top bit, which in a point encoding is the sign of x and not part of y.
void unpack(Fe& o, const std::uint8_t* n) {
  for (int i = 0; i < 16; ++i) o[i] = n[2 * i] + (static_cast<std::int64_t>(n[2 * i + 1]) << 8);
  o[15] &= 0x7fff;
}

// Limb-wise with no carrying, as in sub: limbs may leave 16 bits or go negative until a later mul
// or pack carries them.
Fe add(const Fe& a, const Fe& b) {
  Fe o;
  for (int i = 0; i < 16; ++i) o[i] = a[i] + b[i];
  return o;
}

Fe sub(const Fe& a, const Fe& b) {
  Fe o;
  for (int i = 0; i < 16; ++i) o[i] = a[i] - b[i];
  return o;
}

// Schoolbook product into 31 columns; columns 16 to 30 fold down times 38 (2^256 ≡ 38 mod p), then
// two carry passes.
Fe mul(const Fe& a, const Fe& b) {
  std::int64_t t[31] = {};
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 16; ++j) t[i + j] += a[i] * b[j];
  for (int i = 0; i < 15; ++i) t[i] += 38 * t[i + 16];
  Fe o;
  for (int i = 0; i < 16; ++i) o[i] = t[i];
  carry(o);
  carry(o);
  return o;
}

Fe square(const Fe& a) { return mul(a, a); }

Fe small(std::int64_t v) {
  Fe o{};
  o[0] = v;
  return o;
}

// a^(p-2): the inverse.
Fe invert(const Fe& a) {
  Fe c = a;
  // Square-and-multiply over p - 2 = 2^255 - 21, whose bits 0 to 254 are all ones except bits 2
  // and 4. Those two steps therefore only square, and the starting c = a covers bit 254.
  for (int i = 253; i >= 0; --i) {
    c = square(c);
    if (i != 2 && i != 4) c = mul(c, a);
  }
  return c;
}

// a^((p-5)/8), for square roots.
Fe pow2523(const Fe& a) {
  Fe c = a;
  // (p - 5)/8 = 2^252 - 3 is all ones in bits 0 to 251 except bit 1.
  for (int i = 250; i >= 0; --i) {
    c = square(c);
    if (i != 1) c = mul(c, a);
  }
  return c;
}

// d and 2d of the curve equation, a square root of -1, and the base point's coordinates.
struct Constants {
  Fe d, d2, sqrt_m1, bx, by;
};

// Derived once from their definitions rather than copied as tables.
const Constants& constants() {
  // As a function-local static it is computed once, on the first call, and later calls on any
  // thread read the finished values.
  static const Constants k = [] {
    Constants c;
    // d = -121665 / 121666
    c.d = mul(sub(small(0), small(121665)), invert(small(121666)));
    carry(c.d);
    c.d2 = add(c.d, c.d);
    carry(c.d2);
    // sqrt(-1) = 2^((p-1)/4)
    Fe two = small(2), r = small(1);
    // (p-1)/4 = 2^253 - 5: square-and-multiply over its bits.
    std::uint8_t e[32];
    std::memset(e, 0xff, 32);
    // All ones below 2^253 except bit 2: the low byte clears bit 2 and the top byte keeps bits 248
    // to 252.
    e[0] = 0xfb;
    e[31] = 0x1f;
    for (int i = 254; i >= 0; --i) {
      r = square(r);
      if ((e[i / 8] >> (i & 7)) & 1) r = mul(r, two);
    }
    c.sqrt_m1 = r;
    // The base point: y = 4/5, x the even root.
    c.by = mul(small(4), invert(small(5)));
    Fe y2 = square(c.by);
    // x² = u/v with u = y² - 1 and v = d·y² + 1. The candidate u·v³·(u·v⁷)^((p-5)/8) is a root of
    // either u/v or -u/v, and in the second case multiplying by sqrt(-1) corrects it.
    Fe u = sub(y2, small(1)), v = add(mul(c.d, y2), small(1));
    Fe x = mul(mul(u, mul(square(v), v)), pow2523(mul(u, mul(square(square(v)), mul(square(v), v)))));
    if (differ(mul(square(x), v), u)) x = mul(x, c.sqrt_m1);
    // Keeps the even root.
    if (parity(x) != 0) x = sub(small(0), x);
    c.bx = x;
    return c;
  }();
  return k;
}

// Extended coordinates (X, Y, Z, T).
using Point = std::array<Fe, 4>;

// Adds q into p. All of a to h are computed before p is written, so q may be p itself, which
// scalar_mult uses for doubling.
void point_add(Point& p, const Point& q) {
  const Fe& d2 = constants().d2;
  Fe a = mul(sub(p[1], p[0]), sub(q[1], q[0]));
  Fe b = mul(add(p[0], p[1]), add(q[0], q[1]));
  Fe c = mul(mul(p[3], q[3]), d2);
  Fe d = mul(p[2], q[2]);
  d = add(d, d);
  Fe e = sub(b, a), f = sub(d, c), g = add(d, c), h = add(b, a);
  p[0] = mul(e, f);
  p[1] = mul(h, g);
  p[2] = mul(g, f);
  p[3] = mul(e, h);
}

void point_swap(Point& p, Point& q, std::uint8_t b) {
  for (int i = 0; i < 4; ++i) select(p[i], q[i], b);
}

// Affine y = Y/Z in the low 255 bits, with the parity of x = X/Z in the top bit.
void point_pack(std::uint8_t* r, const Point& p) {
  Fe zi = invert(p[2]);
  Fe tx = mul(p[0], zi), ty = mul(p[1], zi);
  pack(r, ty);
  r[31] ^= parity(tx) << 7;
}

// Ladder over the 256 bits of s from the top: p is doubled and q becomes p + q, and the swaps
// around them choose which point plays which role. The operations performed never depend on the
// bit. p starts at the identity (0, 1, 1, 0) and ends as s·q.
Point scalar_mult(Point q, const std::uint8_t* s) {
  Point p{small(0), small(1), small(1), small(0)};
  for (int i = 255; i >= 0; --i) {
    std::uint8_t b = (s[i / 8] >> (i & 7)) & 1;
    point_swap(p, q, b);
    point_add(q, p);
    point_add(p, p);
    point_swap(p, q, b);
  }
  return p;
}

Point base_mult(const std::uint8_t* s) {
  const Constants& k = constants();
  // T = X·Y because Z is 1.
  Point q{k.bx, k.by, small(1), mul(k.bx, k.by)};
  return scalar_mult(q, s);
}

// The group order L = 2^252 + 27742317777372353535851937790883648493, little-endian.
constexpr std::int64_t kOrder[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                     0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                     0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};

// r = x mod L, for x of up to 64 little-endian bytes held one per limb.
void mod_order(std::uint8_t* r, std::int64_t x[64]) {
  // Replaces each byte x[i] from 63 down to 32, worth x[i]·2^(8i), by an equal value mod L. Since
  // 2^252 ≡ -(L - 2^252), this subtracts 16·x[i] times the low bytes of kOrder, lined up at i -
  // 32. Rounded carries keep each byte within [-128, 128).
  for (int i = 63; i >= 32; --i) {
    std::int64_t c = 0;
    int j;
    for (j = i - 32; j < i - 12; ++j) {
      x[j] += c - 16 * x[i] * kOrder[j - (i - 32)];
      c = (x[j] + 128) >> 8;
      x[j] -= c * 256;
    }
    x[j] += c;
    x[i] = 0;
  }
  std::int64_t c = 0;
  for (int j = 0; j < 32; ++j) {
    // The same fold for bits 252 and up of the 32-byte remainder, x[31] >> 4, leaving bytes in 0
    // to 255.
    x[j] += c - (x[31] >> 4) * kOrder[j];
    c = x[j] >> 8;
    x[j] &= 255;
  }
  for (int j = 0; j < 32; ++j) x[j] -= c * kOrder[j];
  // Propagates the last carries upward and writes each byte. x[32] takes the final carry but is
  // not written out.
  for (int i = 0; i < 32; ++i) {
    x[i + 1] += x[i] >> 8;
    r[i] = static_cast<std::uint8_t>(x[i] & 255);
  }
}

// Reduces the 64-byte value in r modulo L into its first 32 bytes and leaves bytes 32 to 63 zero;
// r must hold 64 bytes.
void reduce(std::uint8_t* r) {
  std::int64_t x[64];
  for (int i = 0; i < 64; ++i) x[i] = r[i];
  std::memset(r, 0, 64);
  mod_order(r, x);
}

// -A from its encoding; false when the encoding is no point.
bool unpack_negated(Point& r, const std::uint8_t* p) {
  const Constants& k = constants();
  r[2] = small(1);
  unpack(r[1], p);
  Fe num = square(r[1]);
  Fe den = mul(num, k.d);
  num = sub(num, r[2]);
  den = add(r[2], den);
  Fe den2 = square(den), den4 = square(den2), den6 = mul(den4, den2);
  // One exponentiation solves x² = num/den: t = num·den³·(num·den⁷)^((p-5)/8).
  Fe t = mul(mul(den6, num), den);
  t = pow2523(t);
  t = mul(mul(t, num), mul(den, den2));
  Fe chk = mul(square(t), den);
  // If t squares to -num/den, sqrt(-1) fixes it; if it still does not, y belongs to no point.
  if (differ(chk, num)) t = mul(t, k.sqrt_m1);
  chk = mul(square(t), den);
  if (differ(chk, num)) return false;
  // x = 0 has no negative: a set sign bit there is a second spelling of the same point.
  if (!differ(t, small(0)) && (p[31] >> 7) != 0) return false;
  // Takes the root whose parity differs from the sign bit, giving -x; verification then adds
  // h·(-A) instead of subtracting h·A.
  if (parity(t) == (p[31] >> 7)) t = sub(small(0), t);
  r[0] = t;
  r[3] = mul(r[0], r[1]);
  return true;
}

// The encodings of the eight points of order dividing 8 (with y read modulo 2^255, so p and p + 1
// for 0 and 1 too), compared without the sign bit: a key or R among them makes a signature that
// proves nothing, so none is accepted.
constexpr std::uint8_t kSmallOrder[7][32] = {
    {0x00},  // y = 0: order 4
    {0x01},  // y = 1: the identity
    {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4, 0x89, 0xf2, 0xef, 0x98, 0xf0,
     0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6, 0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05},  // order 8
    {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b, 0x76, 0x0d, 0x10, 0x67, 0x0f,
     0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39, 0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a},  // order 8
    {0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},  // p - 1: order 2
    {0xed, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},  // p = 0
    {0xee, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},  // p + 1 = 1
};

// Exact match on the first 31 bytes and on the last without its sign bit, so both signs of each
// listed y are caught.
bool small_order(const std::uint8_t* p) {
  for (const auto& bad : kSmallOrder)
    if (std::memcmp(p, bad, 31) == 0 && (p[31] & 0x7f) == bad[31]) return true;
  return false;
}

// Whether y (the encoding without its sign bit) is below p = 2^255 - 19.
bool canonical_y(const std::uint8_t* p) {
  // Only a top byte of 0x7f with bytes 30 to 1 all 0xff can reach p; the low byte then decides.
  if ((p[31] & 0x7f) != 0x7f) return true;
  for (int i = 30; i > 0; --i)
    if (p[i] != 0xff) return true;
  return p[0] < 0xed;
}

// Whether the 32 little-endian bytes are below L (a canonical scalar).
bool below_order(const std::uint8_t* s) {
  // From the most significant byte down; a value equal to L gives false.
  for (int i = 31; i >= 0; --i) {
    if (s[i] < kOrder[i]) return true;
    if (s[i] > kOrder[i]) return false;
  }
  return false;
}

std::span<const std::uint8_t> bytes(const std::uint8_t* p, std::size_t n) { return {p, n}; }

}  // namespace

// The seed's SHA-512 is clamped: low three bits cleared, bit 255 cleared, bit 254 set. Its first
// 32 bytes are the scalar, and the result holds the seed, then the packed public key.
Ed25519Secret ed25519_secret_from_seed(std::span<const std::uint8_t, 32> seed) {
  std::span<const std::uint8_t> parts[] = {seed};
  Sha512 h = sha512(parts);
  h[0] &= 248;
  h[31] &= 127;
  h[31] |= 64;
  Ed25519Secret sk;
  std::memcpy(sk.data(), seed.data(), 32);
  point_pack(sk.data() + 32, base_mult(h.data()));
  return sk;
}

Ed25519Signature ed25519_sign(std::span<const std::uint8_t> message, const Ed25519Secret& secret) {
  // Re-derives the clamped scalar a exactly as the seed function does; the hash's second 32 bytes
  // feed the nonce.
  std::span<const std::uint8_t> seed_part[] = {bytes(secret.data(), 32)};
  Sha512 d = sha512(seed_part);
  d[0] &= 248;
  d[31] &= 127;
  d[31] |= 64;
  // The nonce is the hash of those bytes and the message, reduced mod L, so a key and message
  // always give the same signature.
  std::span<const std::uint8_t> r_parts[] = {bytes(d.data() + 32, 32), message};
  Sha512 r = sha512(r_parts);
  reduce(r.data());
  Ed25519Signature sig{};
  point_pack(sig.data(), base_mult(r.data()));
  // h hashes R, the public key kept in the secret's second half, and the message, in the order
  // verify uses.
  std::span<const std::uint8_t> h_parts[] = {bytes(sig.data(), 32), bytes(secret.data() + 32, 32), message};
  Sha512 h = sha512(h_parts);
  reduce(h.data());
  // S = r + h·a mod L. The byte-wise product is summed into 64 columns, each far inside int64 (at
  // most 32·255·255 plus 255), before mod_order writes the second half.
  std::int64_t x[64] = {};
  for (int i = 0; i < 32; ++i) x[i] = r[i];
  for (int i = 0; i < 32; ++i)
    for (int j = 0; j < 32; ++j) x[i + j] += static_cast<std::int64_t>(h[i]) * d[j];
  mod_order(sig.data() + 32, x);
  return sig;
}

bool ed25519_key_valid(std::span<const std::uint8_t, 32> key) {
  Point a;
  // A key passes only when y is below p, the key is no listed small-order encoding, and it decodes
  // to a point.
  if (!canonical_y(key.data()) || small_order(key.data()) || !unpack_negated(a, key.data())) return false;
  // On the main subgroup: L times the point is the identity (so is L times its negation).
  std::uint8_t order[32];
  for (int i = 0; i < 32; ++i) order[i] = static_cast<std::uint8_t>(kOrder[i]);
  std::uint8_t t[32];
  point_pack(t, scalar_mult(a, order));
  // L·(-A) must be the identity, which packs to y = 1 with sign 0: the second row of kSmallOrder.
  return std::memcmp(t, kSmallOrder[1], 32) == 0;
}

bool ed25519_verify(std::span<const std::uint8_t, 64> signature, std::span<const std::uint8_t> message,
                    std::span<const std::uint8_t, 32> key) {
  // S must be below L and R must not be a small-order encoding, both before any curve work.
  if (!below_order(signature.data() + 32) || small_order(signature.data())) return false;
  if (!canonical_y(key.data()) || small_order(key.data())) return false;
  Point a;
  if (!unpack_negated(a, key.data())) return false;
  std::span<const std::uint8_t> h_parts[] = {bytes(signature.data(), 32), key, message};
  Sha512 h = sha512(h_parts);
  reduce(h.data());
  // h·(-A) + S·B equals R exactly when S·B = R + h·A; the packed bytes are compared with the
  // signature's first half.
  Point p = scalar_mult(a, h.data());
  Point q = base_mult(signature.data() + 32);
  point_add(p, q);
  std::uint8_t t[32];
  point_pack(t, p);
  return std::memcmp(t, signature.data(), 32) == 0;
}

namespace {

// Starting chaining values, also loaded into the second half of the working vector at every
// compression.
constexpr std::uint64_t kBlakeIv[8] = {0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL,
                                       0xa54ff53a5f1d36f1ULL, 0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL,
                                       0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL};

// Message word order for each round: one row per round, so each compression runs twelve rounds.
constexpr std::uint8_t kSigma[12][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4}, {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13}, {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11}, {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5}, {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3}};

// n must lie between 1 and 63, since a shift by 64 is undefined.
std::uint64_t rotr(std::uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

// Mixes one 128-byte block into h. The block is read as sixteen little-endian words. The working
// vector is h followed by the IV, with the byte count folded into v[12] and v[14] inverted on the
// final block. At the end h absorbs both halves by XOR.
void blake_compress(std::uint64_t h[8], const std::uint8_t* block, std::uint64_t counter, bool last) {
  std::uint64_t m[16], v[16];
  for (int i = 0; i < 16; ++i) {
    m[i] = 0;
    for (int b = 7; b >= 0; --b) m[i] = (m[i] << 8) | block[8 * i + b];
  }
  for (int i = 0; i < 8; ++i) {
    v[i] = h[i];
    v[i + 8] = kBlakeIv[i];
  }
  v[12] ^= counter;
  if (last) v[14] = ~v[14];
  // The mixing step on four words of v with two message words, rotating by 32, 24, 16 and 63.
  auto g = [&](int a, int b, int c, int d, std::uint64_t x, std::uint64_t y) {
    v[a] = v[a] + v[b] + x;
    v[d] = rotr(v[d] ^ v[a], 32);
    v[c] = v[c] + v[d];
    v[b] = rotr(v[b] ^ v[c], 24);
    v[a] = v[a] + v[b] + y;
    v[d] = rotr(v[d] ^ v[a], 16);
    v[c] = v[c] + v[d];
    v[b] = rotr(v[b] ^ v[c], 63);
  };
  for (const auto& s : kSigma) {
    g(0, 4, 8, 12, m[s[0]], m[s[1]]);
    g(1, 5, 9, 13, m[s[2]], m[s[3]]);
    g(2, 6, 10, 14, m[s[4]], m[s[5]]);
    g(3, 7, 11, 15, m[s[6]], m[s[7]]);
    g(0, 5, 10, 15, m[s[8]], m[s[9]]);
    g(1, 6, 11, 12, m[s[10]], m[s[11]]);
    g(2, 7, 8, 13, m[s[12]], m[s[13]]);
    g(3, 4, 9, 14, m[s[14]], m[s[15]]);
  }
  for (int i = 0; i < 8; ++i) h[i] ^= v[i] ^ v[i + 8];
}

}  // namespace

std::array<std::uint8_t, 64> blake2b_512(std::span<const std::uint8_t> data) {
  std::uint64_t h[8];
  for (int i = 0; i < 8; ++i) h[i] = kBlakeIv[i];
  h[0] ^= 0x01010000ULL ^ 64;  // no key, 64-byte digest
  std::size_t off = 0;
  // Every full block but the last is compressed as it comes; the last, full or not, is final.
  while (data.size() - off > 128) {
    // The counter is the number of bytes consumed so far, this block included.
    blake_compress(h, data.data() + off, off + 128, false);
    off += 128;
  }
  // The final block is zero-padded and counted with the whole input length.
  std::uint8_t last[128] = {};
  if (data.size() > off) std::memcpy(last, data.data() + off, data.size() - off);
  blake_compress(h, last, data.size(), true);
  std::array<std::uint8_t, 64> out;
  // The digest is h written out little-endian, eight bytes per word.
  for (int i = 0; i < 8; ++i)
    for (int b = 0; b < 8; ++b) out[8 * i + b] = static_cast<std::uint8_t>(h[i] >> (8 * b));
  return out;
}

}  // namespace velk::platform
