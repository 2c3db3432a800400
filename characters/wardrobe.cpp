#include "characters/wardrobe.h"

#include <string>

#include "characters/walker.h"
#include "phone/settings_file.h"

namespace city {

void wardrobe::dispose() {}

void wardrobe::preview() {}

void wardrobe::act(const std::string& /*action*/) {}

void wardrobe::restore(const engine::Settings& cfg, const town& district, walker* avatar) {
  for (size_t i = 0; i < slots.size(); ++i) {
    const int code = settings_file::whole(cfg, "wardrobe", std::to_string(i), -1);
    slots[i] = code >= 0 && code < LIMIT ? code : -1;
  }
  if (avatar == nullptr) return;
  const auto value = [&cfg](const char* key, int missing) {
    return settings_file::whole(cfg, "avatar", key, missing);
  };
  avatar->portrait(district, value("face", 0));
  avatar->dress(value("look", 0), value("jeans", -1));
  avatar->comb(value("hair", 0));
  avatar->customize(value("head", 0), value("fit", 0));
}

void wardrobe::save(engine::Settings& cfg, const walker* avatar) const {
  for (size_t i = 0; i < slots.size(); ++i) cfg.set_int("wardrobe", std::to_string(i), slots[i]);
  if (avatar == nullptr) return;
  cfg.set_int("avatar", "look", avatar->look);
  cfg.set_int("avatar", "hair", avatar->hairstyle);
  cfg.set_int("avatar", "head", avatar->accessory);
  cfg.set_int("avatar", "fit", avatar->build_id);
  cfg.set_int("avatar", "jeans", avatar->denim_id);
  cfg.set_int("avatar", "face", avatar->face_id);
}

}  // namespace city
