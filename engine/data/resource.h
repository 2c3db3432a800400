// Baked resources in the game's own container format: an ordered list of named, typed fields.
//
// The district resource, the core quarter packets, their layer packets and the coast models all use
// it. The file is little-endian and versioned; the reader checks every length, count and type
// tag against the bytes that are left and answers an error text instead of crashing.
#pragma once

#include "engine/data/image.h"
#include "engine/scene/mesh.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

struct ResourceValue;
using ResourceList = std::vector<ResourceValue>;
using ResourceDict = std::map<std::string, ResourceValue>;

// One typed value. Lists and dictionaries nest (a list of meshes, a list of lists of shapes,
// a list of dictionaries).
struct ResourceValue {
  std::variant<std::monostate,          // nil (an empty entry of a list)
               int64_t,                 // integer
               double,                  // real
               std::string,             // UTF-8 text
               std::vector<float>,      // float array
               std::vector<vec3>,       // point array
               std::vector<int32_t>,    // integer array
               SurfaceArrays,           // one surface in array form
               MeshRef,                 // mesh with its surfaces
               std::shared_ptr<TriangleShape>,  // triangle collision shape
               ImageRef,                // texture
               ResourceList,            // list
               ResourceDict>            // dictionary
      value;

  ResourceValue() = default;
  template <class T>
  ResourceValue(T v) : value(std::move(v)) {}  // NOLINT: implicit on purpose

  template <class T>
  const T* get() const { return std::get_if<T>(&value); }
  bool is_nil() const { return std::holds_alternative<std::monostate>(value); }
};

class Resource {
 public:
  static constexpr uint32_t FORMAT_VERSION = 1;

  // Adds or replaces a field; fields keep their first insertion order.
  void set(std::string name, ResourceValue v);
  const ResourceValue* find(std::string_view name) const;
  const std::vector<std::pair<std::string, ResourceValue>>& fields() const { return fields_; }

  // Typed reads: an absent field or one of another type reads as empty.
  const std::vector<float>& floats(std::string_view name) const;
  const std::vector<vec3>& points(std::string_view name) const;
  const ResourceList& list(std::string_view name) const;
  ImageRef image(std::string_view name) const;
  // A list of meshes: nil or non-mesh entries come back as null.
  std::vector<MeshRef> meshes(std::string_view name) const;
  std::vector<std::shared_ptr<TriangleShape>> shapes(std::string_view name) const;

 private:
  std::vector<std::pair<std::string, ResourceValue>> fields_;
};

using ResourceRef = std::shared_ptr<Resource>;

struct ResourceResult {
  ResourceRef resource;  // null on failure
  std::string error;     // a one-line reason on failure
  bool ok() const { return resource != nullptr; }
};

// Serialises a resource (for the baker).
std::vector<uint8_t> write_resource(const Resource& resource);
bool save_resource(const Resource& resource, const std::string& path, std::string* error = nullptr);
// Parses a container; never crashes on hostile bytes.
ResourceResult read_resource(std::span<const uint8_t> bytes);
// Blocking load of a file.
ResourceResult load_resource(const std::string& path);

// One background load request at a time, polled without blocking. Where threads are not available
// (the web build) a request is served at once, as a plain blocking load.
class ResourceLoader {
 public:
  enum class Status { idle, loading, loaded, failed };
  ResourceLoader();
  ~ResourceLoader();
  ResourceLoader(const ResourceLoader&) = delete;
  ResourceLoader& operator=(const ResourceLoader&) = delete;

  // Starts a request; false (and nothing started) while another is in flight.
  bool request(const std::string& path);
  Status status() const;
  const std::string& path() const;
  // Waits for the request in flight (if any) and hands its result over; the loader goes idle.
  ResourceResult collect();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace engine
