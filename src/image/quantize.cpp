// The octree quantizer: node storage in chained blocks, pixel classification, the merges that
// reduce the tree, the palette listing, and QuantizeFrames over a frame list.
#include "image/quantize.h"

#include <array>
#include <cstring>

#include "image/palette.h"

namespace segora {
namespace {

// Each storage block starts with the block before it, so releasing the newest walks them all.
// The pointer is kept with the handle because blocks stay locked while the tree lives.
struct NodeBlockHeader {
  BlockHandle previous;
  void* previous_bytes;
};

constexpr size_t kNodeOffset = (sizeof(NodeBlockHeader) + alignof(TreeNode) - 1) /
                               alignof(TreeNode) * alignof(TreeNode);
constexpr size_t kNodeBlockBytes = kNodeOffset + sizeof(TreeNode) * kTreeNodesPerBlock;

// Four times the squared distance of channel value v from the centre of its cell at level j.
// The centre is low + (size - 1) / 2 for a cell of size 2^(8 - j) starting at low, the value
// that halving the bisection from 127.5 reaches; the doubled distance is an odd integer, so the
// table is exact and so is the error increment computed from it.
constexpr std::array<std::array<int32_t, 256>, kMaxTreeDepth + 1> MakeCentreDistances() {
  std::array<std::array<int32_t, 256>, kMaxTreeDepth + 1> table{};
  for (int j = 1; j <= kMaxTreeDepth; ++j) {
    const int size = 1 << (8 - j);
    for (int v = 0; v < 256; ++v) {
      const int low = v & ~(size - 1);
      const int twice = 2 * (v - low) - (size - 1);
      table[j][v] = twice * twice;
    }
  }
  return table;
}
constexpr auto kCentreDistance4 = MakeCentreDistances();

TreeNode* NewNode(ColourTree* tree) {
  if (tree->nodes_left == 0) {
    OwnedBlock block(AllocBlock(kBlockMovable | kBlockZeroInit, kNodeBlockBytes));
    if (!block) return nullptr;
    void* bytes = LockBlock(block.get());
    if (bytes == nullptr) return nullptr;
    auto* header = static_cast<NodeBlockHeader*>(bytes);
    header->previous = tree->newest_block;
    header->previous_bytes = tree->newest_bytes;
    tree->newest_block = block.release();
    tree->newest_bytes = bytes;
    tree->nodes_left = kTreeNodesPerBlock;
  }
  auto* nodes = reinterpret_cast<TreeNode*>(static_cast<uint8_t*>(tree->newest_bytes) + kNodeOffset);
  TreeNode* node = &nodes[kTreeNodesPerBlock - tree->nodes_left];
  tree->nodes_left--;
  return node;
}

bool DeepestLevelFull(const ColourTree* tree) {
  return tree->node_count > tree->node_limit && tree->depth > kMinTreeDepth;
}

// Classifies rows from first_row on at one fixed depth, so that the level loop unrolls. Returns
// the row before which the deepest level must be merged (height when every row is done), or -1
// when a node cannot be made.
template <int Depth>
int ClassifyRows(ColourTree* tree, const DibHeader* frame, int first_row) {
  TreeNode* const root = tree->root;
  const int width = frame->width;
  for (int y = first_row; y < frame->height; ++y) {
    if (y > first_row && DeepestLevelFull(tree)) return y;
    const uint8_t* row = ImageRow(frame, y);
    int x = 0;
    while (x < width) {
      const uint8_t* p = row + 3 * x;
      const int b = p[0], g = p[1], r = p[2];
      int e = 1;
      while (x + e < width && p[3 * e] == b && p[3 * e + 1] == g && p[3 * e + 2] == r) ++e;
      const double weight = e;
      TreeNode* node = root;
      for (int j = 1; j <= Depth; ++j) {
        const int shift = 8 - j;
        const int id = ((r >> shift) & 1) << 2 | ((g >> shift) & 1) << 1 | ((b >> shift) & 1);
        TreeNode* child = node->children[id];
        if (child == nullptr) {
          child = NewNode(tree);
          if (child == nullptr) return -1;
          child->id = static_cast<uint8_t>(id);
          child->level = static_cast<uint8_t>(j);
          child->parent = node;
          node->children[id] = child;
          node->children_mask = static_cast<uint8_t>(node->children_mask | (1u << id));
          tree->node_count++;
          if (j == Depth) tree->colours++;
        }
        const int32_t d4 = kCentreDistance4[j][b] + kCentreDistance4[j][r] + kCentreDistance4[j][g];
        child->error += weight * (0.25 * d4);
        root->error += child->error;
        node = child;
      }
      node->pixel_count += weight;
      node->red_sum += weight * r;
      node->green_sum += weight * g;
      node->blue_sum += weight * b;
      x += e;
    }
  }
  return frame->height;
}

using ClassifyFunction = int (*)(ColourTree*, const DibHeader*, int);
constexpr ClassifyFunction kClassifyByDepth[kMaxTreeDepth + 1] = {
    nullptr,         nullptr,         ClassifyRows<2>, ClassifyRows<3>, ClassifyRows<4>,
    ClassifyRows<5>, ClassifyRows<6>, ClassifyRows<7>, ClassifyRows<8>,
};

void MergeLevel(ColourTree* tree, TreeNode* node, int level) {
  if (node->level == level) {
    MergeNode(tree, node);
    return;
  }
  for (int k = 0; k < 8; ++k) {
    if (node->children_mask & (1u << k)) MergeLevel(tree, node->children[k], level);
  }
}

void PruneBelow(ColourTree* tree, TreeNode* node) {
  for (int k = 0; k < 8; ++k) {
    if (node->children_mask & (1u << k)) PruneBelow(tree, node->children[k]);
  }
  if (node->error <= tree->threshold && node != tree->root) {
    MergeNode(tree, node);
    return;
  }
  if (node->pixel_count > 0) tree->colours++;
  if (node->error < tree->next_threshold) tree->next_threshold = node->error;
}

void ListBelow(ColourTree* tree, TreeNode* node, uint8_t* palette) {
  for (int k = 0; k < 8; ++k) {
    if (node->children_mask & (1u << k)) ListBelow(tree, node->children[k], palette);
  }
  const double n = node->pixel_count;
  if (n > 0 && tree->write_position < tree->write_count) {
    const int k = tree->write_position++;
    palette[3 * k + 0] = static_cast<uint8_t>(static_cast<int>((node->red_sum + n / 2) / n));
    palette[3 * k + 1] = static_cast<uint8_t>(static_cast<int>((node->green_sum + n / 2) / n));
    palette[3 * k + 2] = static_cast<uint8_t>(static_cast<int>((node->blue_sum + n / 2) / n));
    node->colour_number = k;
  }
}

// The colours of the frames in order of first appearance, up to 256 of them, with a hash of
// the stored ones so that each pixel costs one probe. Past 256 colours it only notes that
// there are more.
struct ExactColourList {
  uint32_t colours[kPaletteEntries];
  int32_t distinct;  // stored colours, or kPaletteEntries + 1 once a further colour appeared
  uint32_t slots[1024];  // colour + 1, 0 for an empty slot
};

// Returns false once the list has overflowed, so later pixels need not be looked at.
bool NoteColour(ExactColourList* list, uint32_t colour) {
  uint32_t slot = (colour * 2654435761u) >> 22;
  while (list->slots[slot] != 0) {
    if (list->slots[slot] == colour + 1) return true;
    slot = (slot + 1) & 1023;
  }
  if (list->distinct == kPaletteEntries) {
    list->distinct = kPaletteEntries + 1;
    return false;
  }
  list->slots[slot] = colour + 1;
  list->colours[list->distinct++] = colour;
  return true;
}

void NoteFrameColours(ExactColourList* list, const DibHeader* frame) {
  for (int y = 0; y < frame->height; ++y) {
    const uint8_t* p = ImageRow(frame, y);
    uint32_t previous = 0xFFFFFFFFu;
    for (int x = 0; x < frame->width; ++x, p += 3) {
      const uint32_t colour = static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
      if (colour == previous) continue;
      previous = colour;
      if (!NoteColour(list, colour)) return;
    }
  }
}

// Releases the tree on every path out of QuantizeFrames.
struct TreeGuard {
  ColourTree* tree;
  ~TreeGuard() { ReleaseColourTree(tree); }
};

}  // namespace

int TreeDepthForColours(int n) {
  int depth = 1;
  for (int v = n; v > 0; v >>= 2) depth++;
  depth--;
  if (depth < kMinTreeDepth) depth = kMinTreeDepth;
  if (depth > kMaxTreeDepth) depth = kMaxTreeDepth;
  return depth;
}

int CreateColourTree(ColourTree* tree, int depth) {
  std::memset(tree, 0, sizeof *tree);
  tree->depth = depth < kMinTreeDepth ? kMinTreeDepth : depth > kMaxTreeDepth ? kMaxTreeDepth : depth;
  tree->node_limit = kMaxTreeNodes;
  TreeNode* root = NewNode(tree);
  if (root == nullptr) return 0;
  root->parent = root;
  tree->root = root;
  tree->node_count = 1;
  return 1;
}

void ReleaseColourTree(ColourTree* tree) {
  BlockHandle block = tree->newest_block;
  void* bytes = tree->newest_bytes;
  while (block != 0) {
    const NodeBlockHeader header = *static_cast<const NodeBlockHeader*>(bytes);
    UnlockBlock(block);
    FreeBlock(block);
    block = header.previous;
    bytes = header.previous_bytes;
  }
  std::memset(tree, 0, sizeof *tree);
}

int AddFrameColours(ColourTree* tree, const DibHeader* frame) {
  int y = 0;
  while (y < frame->height) {
    if (DeepestLevelFull(tree)) {
      MergeDeepestLevel(tree);
      tree->depth--;
    }
    y = kClassifyByDepth[tree->depth](tree, frame, y);
    if (y < 0) return 0;
  }
  return 1;
}

void MergeNode(ColourTree* tree, TreeNode* node) {
  if (node == tree->root) return;
  for (int k = 0; k < 8; ++k) {
    if (node->children_mask & (1u << k)) MergeNode(tree, node->children[k]);
  }
  TreeNode* parent = node->parent;
  parent->children_mask = static_cast<uint8_t>(parent->children_mask & ~(1u << node->id));
  parent->children[node->id] = nullptr;
  parent->pixel_count += node->pixel_count;
  parent->red_sum += node->red_sum;
  parent->green_sum += node->green_sum;
  parent->blue_sum += node->blue_sum;
  tree->node_count--;
}

void MergeDeepestLevel(ColourTree* tree) { MergeLevel(tree, tree->root, tree->depth); }

void ReduceTree(ColourTree* tree, int n) {
  tree->next_threshold = 0;
  while (n < tree->colours) {
    tree->threshold = tree->next_threshold;
    tree->next_threshold = tree->root->error - 1;
    tree->colours = 0;
    PruneBelow(tree, tree->root);
  }
}

int ListTreeColours(ColourTree* tree, uint8_t* palette, int limit) {
  tree->write_position = 0;
  tree->write_count = limit < 0 ? 0 : limit > kPaletteEntries ? kPaletteEntries : limit;
  ListBelow(tree, tree->root, palette);
  return tree->write_position;
}

int QuantizeFrames(int* colours, uint8_t* palette, const FrameList* frames) {
  int limit = *colours;
  if (limit <= 0 || limit > kPaletteEntries) limit = kPaletteEntries;
  std::memset(palette, 0, kPaletteBytes);

  OwnedBlock list_block(AllocBlock(kBlockMovable | kBlockZeroInit, sizeof(ExactColourList)));
  if (!list_block) return 0;
  BlockLock list_lock(list_block.get());
  if (!list_lock.ok()) return 0;
  auto* exact = list_lock.as<ExactColourList>();
  bool exact_open = true;

  ColourTree tree;
  if (!CreateColourTree(&tree, TreeDepthForColours(limit))) return 0;
  TreeGuard guard{&tree};

  for (int32_t i = 0; i < frames->count; ++i) {
    FrameRecord record;
    if (!ReadFrame(&record, frames, i)) return 0;
    BlockLock image(record.image);
    if (!image.ok()) return 0;
    const auto* frame = image.as<const DibHeader>();
    if (frame->bits != 24 || frame->width <= 0 || frame->height <= 0) return 0;
    if (exact_open) {
      NoteFrameColours(exact, frame);
      exact_open = exact->distinct <= kPaletteEntries;
    }
    if (!AddFrameColours(&tree, frame)) return 0;
  }

  if (exact->distinct <= limit) {
    for (int k = 0; k < exact->distinct; ++k) {
      const uint32_t c = exact->colours[k];
      palette[3 * k + 0] = static_cast<uint8_t>(c);
      palette[3 * k + 1] = static_cast<uint8_t>(c >> 8);
      palette[3 * k + 2] = static_cast<uint8_t>(c >> 16);
    }
    *colours = exact->distinct;
    return 1;
  }
  ReduceTree(&tree, limit);
  *colours = ListTreeColours(&tree, palette, limit);
  return 1;
}

}  // namespace segora
