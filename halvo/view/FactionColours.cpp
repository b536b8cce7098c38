/*
 * Picks a side's colour in two forms, a float tint and a packed ABGR value; a faction other than
 * BadGuys gets the blue of GoodGuys.
 */
#include "halvo/view/FactionColours.h"

namespace halvo {

namespace {
constexpr glm::vec4 kGoodGuysTint{0.35f, 0.55f, 1.0f, 1.0f};
constexpr glm::vec4 kBadGuysTint{1.0f, 0.3f, 0.25f, 1.0f};
constexpr uint32_t kGoodGuysColour = 0xFFFF9040;  // ABGR
constexpr uint32_t kBadGuysColour = 0xFF3040FF;
}  // namespace

glm::vec4 factionTint(UnitFaction faction) { return faction == BadGuys ? kBadGuysTint : kGoodGuysTint; }
uint32_t factionColour(UnitFaction faction) { return faction == BadGuys ? kBadGuysColour : kGoodGuysColour; }

}  // namespace halvo
