// SPDX-License-Identifier: MIT
// The quantizer's colour tree: its nodes, its working fields and the steps QuantizeFrames takes
// over it. Only the quantizer and its tests use these; everyone else calls QuantizeFrames.
#pragma once

#include <cstdint>

#include "image/dib.h"
#include "platform/memory.h"

namespace segora {

// One cell of the colour cube. Child k covers the half of each channel range that bit
// (8 - level of the child) of red, green and blue selects: k = 4 red bit + 2 green bit + blue bit.
// Two cache lines: the child links, then what a pixel's visit updates.
struct alignas(64) TreeNode {
  TreeNode* children[8];  // child k, or null
  double error;           // weighted squared distance of the pixels that passed, from the centre
  double pixel_count;     // pixels assigned here (directly or through merged children)
  double red_sum;
  double green_sum;
  double blue_sum;
  TreeNode* parent;       // the root is its own parent
  double visits;          // runs that passed (counted only in the trees of a parallel pass)
  int32_t colour_number;  // palette position given by ListTreeColours
  uint8_t id;             // which child of its parent, 0..7
  uint8_t level;          // the root is level 0
  uint8_t children_mask;  // bit k set while child k exists
};
static_assert(sizeof(TreeNode) == 128);

// Merging of the deepest level starts when the node count exceeds this at the start of a row.
inline constexpr int32_t kMaxTreeNodes = 266817;
// Nodes come from zero-filled blocks of this many, chained so the tree releases them together.
inline constexpr int32_t kTreeNodesPerBlock = 1536;
inline constexpr int kMinTreeDepth = 2;
inline constexpr int kMaxTreeDepth = 8;

struct ColourTree {
  TreeNode* root;
  int32_t depth;             // levels that pixels descend, 2..8
  int32_t node_count;        // root included
  int32_t colours;           // leaves created at the deepest level, then populated nodes
  int32_t node_limit;        // kMaxTreeNodes; tests lower it to reach the deepest-level merge
  double threshold;          // ReduceTree: errors up to this are merged in the current pass
  double next_threshold;     // ReduceTree: smallest error that survived the current pass
  int32_t write_position;    // ListTreeColours: next palette position
  int32_t write_count;       // ListTreeColours: positions available
  BlockHandle newest_block;  // node storage; each block records the one before it
  void* newest_bytes;        // the newest block, locked while the tree lives
  int32_t nodes_left;        // unused nodes in the newest block
  // The nodes of levels 1..4 by their cell, so that classifying a pixel need not walk down to
  // them one link at a time; locked while the tree lives, emptied after any merge.
  BlockHandle shortcut_block;
  TreeNode** shortcuts;
  int32_t shortcuts_stale;
};

// Tree depth for a colour limit n (1..256): one level more for every factor of four, 2..8.
// 256 gives 5, 255 gives 4.
int TreeDepthForColours(int n);

// Makes an empty tree (a root of level 0 that is its own parent, node count 1) that pixels
// classify to the given depth (clamped to 2..8). 1 on success; 0 when its first blocks cannot be
// allocated or locked, with nothing left allocated. Release with ReleaseColourTree.
[[nodiscard]] int CreateColourTree(ColourTree* tree, int depth);

// Releases every node block of the tree and zeroes the record. Safe on a zeroed record.
void ReleaseColourTree(ColourTree* tree);

// Owns a colour tree: whatever CreateColourTree and the later steps gave it is released when the
// guard goes out of scope, on every path.
class OwnedColourTree {
 public:
  OwnedColourTree() = default;
  ~OwnedColourTree() { ReleaseColourTree(&tree_); }
  OwnedColourTree(const OwnedColourTree&) = delete;
  OwnedColourTree& operator=(const OwnedColourTree&) = delete;

  [[nodiscard]] ColourTree* get() { return &tree_; }
  ColourTree* operator->() { return &tree_; }

 private:
  ColourTree tree_{};
};

// Classifies every pixel of a locked 24-bit frame, rows from the top, runs of equal pixels once
// with their length as weight: the cells down to the tree depth are created as needed, each gets
// the run's weighted squared distance from its centre added to its error and the root the cell's
// new error; the deepest cell counts the pixels and sums their channels. Before each row the
// deepest level is merged (and the depth lowered, not below 2) when the node count exceeds the
// limit. 1 on success; 0 when a node block cannot be allocated or locked (the tree stays valid
// and must still be released).
[[nodiscard]] int AddFrameColours(ColourTree* tree, const DibHeader* frame);

// Merges a node into its parent after merging its own children (in id order): the parent takes
// its pixel count and channel sums, loses the child, and the node count drops. Errors are not
// carried over. The root is never merged.
void MergeNode(ColourTree* tree, TreeNode* node);

// Merges every node on the tree's deepest level (tree->depth) into its parent. The caller lowers
// the depth.
void MergeDeepestLevel(ColourTree* tree);

// Merges nodes by rising error until at most n nodes hold pixels. Each pass merges (with its
// subtree) every node whose error is at most the pass's threshold, the smallest error that
// outlived the pass before, and counts the populated nodes that outlived their own visit,
// children before parents; passes repeat while that count exceeds n. tree->colours is then the
// last count. 1 on success; 0 when the working block cannot be allocated or locked (the tree
// stays valid and must still be released).
[[nodiscard]] int ReduceTree(ColourTree* tree, int n);

// Writes the rounded mean colour of every populated node (children before their parent, in id
// order) to the next palette position, at most limit positions, and numbers the nodes. Returns
// the count of entries written. The palette is not cleared here.
int ListTreeColours(ColourTree* tree, uint8_t* palette, int limit);

}  // namespace segora
