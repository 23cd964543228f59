// The JSON forms of the terrain block and its records.

#include <memory>

#include "engine/desc/color_form.h"
#include "engine/desc/entity_desc_json.h"
#include "engine/terrain/terrain_desc.h"
#include "json/text/reader.h"

namespace hv::engine {

namespace {

// Builds the form that picks a record by the "kind" word. These words and the list in feature_kind
// are kept separately and must agree, or a failed check would name a kind that the JSON does not
// use. Fields marked required have no usable default; roughness and a flat's height are optional
// in the structs and so are not marked.
json::Form<FeatureDesc> tagged_feature_form() {
  using namespace feature;  // but feature::Range in full: the particles have a Range too
  // Leaves absent_as_null unset, unlike kAllKeys below, so an absent roughness or flat height is
  // left out when written.
  constexpr json::RecordOptions kVariant{.variant = true};
  static const auto form = json::tagged<FeatureDesc>("FeatureDesc", "kind", {
      {"range", json::record<feature::Range>("FeatureDesc::Range", {
                    {"path", &feature::Range::path, json::required},
                    {"height", &feature::Range::height, json::required},
                    {"width", &feature::Range::width, json::required},
                    {"roughness", &feature::Range::roughness},
                }, kVariant)},
      {"hill", json::record<Hill>("FeatureDesc::Hill", {
                   {"at", &Hill::at, json::required},
                   {"radius", &Hill::radius, json::required},
                   {"height", &Hill::height, json::required},
               }, kVariant)},
      {"plateau", json::record<Plateau>("FeatureDesc::Plateau", {
                      {"at", &Plateau::at, json::required},
                      {"radius", &Plateau::radius, json::required},
                      {"height", &Plateau::height, json::required},
                  }, kVariant)},
      {"valley", json::record<Valley>("FeatureDesc::Valley", {
                     {"path", &Valley::path, json::required},
                     {"width", &Valley::width, json::required},
                     {"depth", &Valley::depth, json::required},
                 }, kVariant)},
      {"crater", json::record<Crater>("FeatureDesc::Crater", {
                     {"at", &Crater::at, json::required},
                     {"radius", &Crater::radius, json::required},
                     {"depth", &Crater::depth, json::required},
                 }, kVariant)},
      {"lake", json::record<Lake>("FeatureDesc::Lake", {
                   {"at", &Lake::at, json::required},
                   {"radius", &Lake::radius, json::required},
                   {"depth", &Lake::depth, json::required},
               }, kVariant)},
      {"river", json::record<River>("FeatureDesc::River", {
                    {"path", &River::path, json::required},
                    {"width", &River::width, json::required},
                    {"depth", &River::depth, json::required},
                }, kVariant)},
      {"flat", json::record<Flat>("FeatureDesc::Flat", {
                   {"at", &Flat::at, json::required},
                   {"radius", &Flat::radius, json::required},
                   {"height", &Flat::height},
               }, kVariant)},
  });
  // The table is built on the first call and shared by later ones; callers get a copy of the Form
  // handle.
  return form;
}

// A feature's members are held aside until its kind is known. Read from
// text, a null among them is named "unit value"; read from a parsed value it
// is named null, as everywhere else in value reading.
class FeatureForm final : public json::FormBase {
 public:
  // Takes its "expecting" text from the wrapped form, so errors describe a feature the same way
  // with or without the wrapper.
  FeatureForm() : FormBase(base()->expecting()) {}
  bool read(const json::Value& in, void* out, json::ReadContext& cx) const override {
    // The message is touched only after a failed read.
    if (base()->read(in, out, cx)) return true;
    static constexpr std::string_view kHeld = "invalid type: unit value,";
    std::string& message = cx.failure.message;
    // Only the start of the message is swapped, comma included, and the rest stays: "invalid type:
    // unit value, expected a number" becomes "invalid type: null, expected a number". Other
    // failures do not start with the held phrase and pass unchanged.
    if (message.starts_with(kHeld)) message.replace(0, kHeld.size(), "invalid type: null,");
    return false;
  }
  bool read_text(json::TextReader& in, void* out, json::ReadContext& cx) const override {
    return base()->read_text(in, out, cx);
  }
  json::Value write(const void* in) const override { return base()->write(in); }

 private:
  // The Form returned by the call is a temporary, so this pointer must refer to the object behind
  // it, which the static in tagged_feature_form keeps in use.
  static const json::FormBase* base() { return tagged_feature_form().base(); }
};

}  // namespace

json::Form<FeatureDesc> feature_form() {
  // keep takes over the new object, and the static makes this happen once, however many records
  // ask for the form.
  static const json::Form<FeatureDesc> form(json::detail::keep(std::make_unique<FeatureForm>()));
  return form;
}

namespace {

// Terrain records write every key, an absent value as null.
constexpr json::RecordOptions kAllKeys{.absent_as_null = true};

// A scatter template or a species is read like any entity description but
// written in the compact form of scene lines: only the fields given.
class CompactEntityForm final : public json::FormBase {
 public:
  // Reading and the "expecting" text are handed to the ordinary entity form; write is the one step
  // that differs.
  CompactEntityForm() : FormBase(base()->expecting()) {}
  bool read(const json::Value& in, void* out, json::ReadContext& cx) const override {
    return base()->read(in, out, cx);
  }
  bool read_text(json::TextReader& in, void* out, json::ReadContext& cx) const override {
    return base()->read_text(in, out, cx);
  }
  json::Value write(const void* in) const override {
    // The cast holds because this form is attached only to EntityDesc values: the scatter entity
    // and the species map's values. Attaching it to another type would compile inside this class
    // and read the wrong memory.
    return entity_desc_to_json(*static_cast<const EntityDesc*>(in));
  }

 private:
  static const json::FormBase* base() { return json::form_of<EntityDesc>().base(); }
};

json::Form<EntityDesc> compact_entity_form() {
  static const json::Form<EntityDesc> form(json::detail::keep(std::make_unique<CompactEntityForm>()));
  return form;
}

}  // namespace

// Found by its Tag type when a record has a RiversDesc member, which is how TerrainDesc's "rivers"
// needs no form of its own in the table. Keys left out keep the struct's defaults: {"count": 5}
// reads as width 6 and depth 2, and is written back with all three keys.
json::Form<RiversDesc> json_form(json::Tag<RiversDesc>) {
  static const auto form = json::record<RiversDesc>("RiversDesc", {
      {"count", &RiversDesc::count},
      {"width", &RiversDesc::width},
      {"depth", &RiversDesc::depth},
  }, kAllKeys);
  return form;
}

// The colour's form is named in the table, and it describes the colour itself; the optional around
// it is handled by the record, so water without a colour is written with "color": null.
json::Form<WaterDesc> json_form(json::Tag<WaterDesc>) {
  static const auto form = json::record<WaterDesc>("WaterDesc", {
      {"level", &WaterDesc::level},
      {"color", &WaterDesc::color, color_form()},
  }, kAllKeys);
  return form;
}

// Height and slope are pairs, absent by default and then written as null. No order or range is
// tested while reading.
json::Form<LayerDesc> json_form(json::Tag<LayerDesc>) {
  static const auto form = json::record<LayerDesc>("LayerDesc", {
      {"color", &LayerDesc::color, color_form()},
      {"height", &LayerDesc::height},
      {"slope", &LayerDesc::slope},
      {"blend", &LayerDesc::blend},
  }, kAllKeys);
  return form;
}

// "entity" is not marked required, so a rule without one still reads, with a default entity.
// check_scatter then refuses it for having no mesh, when the scene is applied.
json::Form<ScatterDesc> json_form(json::Tag<ScatterDesc>) {
  using S = ScatterDesc;
  static const auto form = json::record<S>("ScatterDesc", {
      {"entity", &S::entity, compact_entity_form()},
      {"density", &S::density},
      {"slope", &S::slope},
      {"height", &S::height},
      {"scale", &S::scale},
      {"radius", &S::radius},
      {"align", &S::align},
      {"sink", &S::sink},
      {"seed", &S::seed},
      {"instanced", &S::instanced},
      {"fade", &S::fade},
  }, kAllKeys);
  return form;
}

// Species names are the map's keys, and each value goes through the compact entity form. A missing
// "file" reads as an empty name, which check_terrain_block refuses.
json::Form<PointsDesc> json_form(json::Tag<PointsDesc>) {
  static const auto form = json::record<PointsDesc>("PointsDesc", {
      {"file", &PointsDesc::file},
      {"species", &PointsDesc::species, json::map(compact_entity_form())},
      {"radius", &PointsDesc::radius},
      {"sink", &PointsDesc::sink},
  }, kAllKeys);
  return form;
}

// A field added to TerrainDesc must be listed here too, or it is neither read nor written.
// "features" names its form because FeatureDesc is a variant served by feature_form, not by a
// json_form overload; "overview" names one for its unsigned 64-bit count.
json::Form<TerrainDesc> json_form(json::Tag<TerrainDesc>) {
  using T = TerrainDesc;
  static const auto form = json::record<T>("TerrainDesc", {
      {"size", &T::size},
      {"height", &T::height},
      {"base", &T::base},
      {"spacing", &T::spacing},
      {"seed", &T::seed},
      {"feature", &T::feature},
      {"ruggedness", &T::ruggedness},
      {"mountains", &T::mountains},
      {"hills", &T::hills},
      {"island", &T::island},
      {"erosion", &T::erosion},
      {"heightmap", &T::heightmap},
      {"splat", &T::splat},
      {"points", &T::points},
      {"features", &T::features, json::sequence(feature_form())},
      {"rivers", &T::rivers},
      {"water", &T::water},
      {"layers", &T::layers},
      {"scatter", &T::scatter},
      {"material", &T::material},
      {"view", &T::view},
      {"tile", &T::tile},
      {"detail", &T::detail},
      {"overview", &T::overview, json::usize()},
      {"stream_radius", &T::stream_radius},
  }, kAllKeys);
  return form;
}

}  // namespace hv::engine
