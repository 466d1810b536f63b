#pragma once
// Decoder of XPRESS Huffman data: the LZ77+Huffman blocks of the published format and the
// buffer-mode framing of the Windows Compression API around them. Every read and write is
// bounds-checked; a false result means the stream is corrupt (the output is then undefined).

#include <cstddef>
#include <cstdint>
#include <span>

namespace talq {

// Decodes one LZ77+Huffman stream (a 256-byte code-length table and its bit stream per 64 KiB
// of output) into output[begin, output.size()). Matches may reach back to output[0].
bool decodeLz77Huffman(std::span<const std::uint8_t> stream, std::span<std::uint8_t> output, std::size_t begin);

// Decodes a buffer-mode stream: the 24-byte header (magic 0A 51 E5 C0, header size 24, a check
// byte that is not verified, algorithm 4, total size, block size), then per block a u32 stored
// size and the block, stored as is when that size equals the block's unpacked size. The total
// must equal output.size() and the blocks must end exactly at the end of the stream.
bool decodeXpressBuffer(std::span<const std::uint8_t> stored, std::span<std::uint8_t> output);

} // namespace talq
