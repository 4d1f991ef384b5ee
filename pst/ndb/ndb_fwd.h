/*
 * Lets a header name the node database's classes in pointers, references and smart pointers
 * without including their definitions; code that creates one or calls into it needs the defining
 * header. The typedefs settle the two B-tree instances, so NBT and BBT pages differ in key and
 * leaf entry type but share the page templates.
 */
#pragma once

// Forward declarations of the node database's classes and the names of the
// B-tree instances, for headers that only pass them around.

#include "pst/ndb/entries.h"

namespace pstlib {

class db_context;
template <typename T>
class database_impl;
class file;

class page;
template <typename K, typename V>
class btree_node;
template <typename K, typename V>
class btree_node_leaf;
template <typename K, typename V>
class btree_node_nonleaf;
template <typename K, typename V>
class bt_page;
template <typename K, typename V>
class bt_leaf_page;
template <typename K, typename V>
class bt_nonleaf_page;

class block;
class data_block;
class external_block;
class extended_block;
class subnode_block;
class subnode_leaf_block;
class subnode_nonleaf_block;

class node;
class node_impl;

class allocation_map;
class amap_page;
class pmap_page;
class fmap_page;
class fpmap_page;
class dlist_page;

typedef bt_page<unsigned int, NBTLEAFENTRY_INFO> nbt_page;
typedef bt_leaf_page<unsigned int, NBTLEAFENTRY_INFO> nbt_leaf_page;
typedef bt_nonleaf_page<unsigned int, NBTLEAFENTRY_INFO> nbt_nonleaf_page;
// The key is 64 bits wide for ANSI files too, whose block ids take 4 bytes on disk.
typedef bt_page<unsigned long long, BBTLEAFENTRY_INFO> bbt_page;
typedef bt_leaf_page<unsigned long long, BBTLEAFENTRY_INFO> bbt_leaf_page;
typedef bt_nonleaf_page<unsigned long long, BBTLEAFENTRY_INFO> bbt_nonleaf_page;

}  // namespace pstlib
