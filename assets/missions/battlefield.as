// The battlefield: two armies of 5,000 on a map 1,024 units wide. Your GoodGuys march in at the
// south, the BadGuys at the north, rank after rank over the first seconds, and each soldier is sent
// against the enemy across from it; a soldier whose enemy fell is sent against the next one still
// standing. Between the armies lie hills, valleys and two lines of ridges that block the sight, each
// with a pass in the middle. "Victory" when no BadGuys are left, "Defeat" when none of yours are.

const int kSoldiersPerSide = 5000;
// From the middle of the map to each army's front rank, along z.
const float kArmyDistance = 250;
const int kColumns = 100;
const float kSpacing = 1.25;
// Soldiers made per side each tick while the armies march in, and soldiers per side whose target is
// looked at each tick once they are all there: each call stays short.
const int kArrivalsPerTick = 250;
const int kOrdersPerTick = 250;
// Above the highest ground: the soldiers come down onto it.
const float kDropHeight = 2.2;

array<Human@> good;
array<Human@> bad;
array<Human@> goodTargets;
array<Human@> badTargets;
int nextOrder;
bool over;

void LoadMission()
{
    SetTerrain("battlefield");
    good.resize(0);
    bad.resize(0);
    goodTargets.resize(0);
    badTargets.resize(0);
    nextOrder = 0;
    over = false;
}

Human@ place(UnitFaction side, int index)
{
    int column = index % kColumns;
    int row = index / kColumns;
    float x = (column - (kColumns - 1) * 0.5) * kSpacing;
    float depth = kArmyDistance + row * kSpacing;
    float z = side == UnitFaction::GoodGuys ? -depth : depth;
    Human@ soldier = Human(side);
    soldier.setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, kDropHeight, z, 1));
    return soldier;
}

// The first living soldier of `army` from place `start` on (the one across from the asker first).
Human@ livingFrom(array<Human@>@ army, int start)
{
    int count = int(army.length());
    for (int n = 0; n < count; ++n) {
        Human@ soldier = army[(start + n) % count];
        if (soldier.isAlive) return soldier;
    }
    return null;
}

// Sends `soldier` against a living enemy when the one it was sent against has fallen.
void keepFighting(Human@ soldier, array<Human@>@ targets, array<Human@>@ enemies, int index)
{
    if (!soldier.isAlive) return;
    Human@ target = targets[index];
    if (target !is null && target.isAlive) return;
    @target = livingFrom(enemies, index);
    @targets[index] = target;
    if (target !is null) soldier.attack(target);
}

void UpdateMission(float seconds)
{
    if (over) return;
    for (int made = 0; int(good.length()) < kSoldiersPerSide && made < kArrivalsPerTick; ++made) {
        int index = int(good.length());
        good.insertLast(place(UnitFaction::GoodGuys, index));
        bad.insertLast(place(UnitFaction::BadGuys, index));
        goodTargets.insertLast(null);
        badTargets.insertLast(null);
    }
    if (int(good.length()) < kSoldiersPerSide) return;

    for (int n = 0; n < kOrdersPerTick; ++n) {
        int index = nextOrder % kSoldiersPerSide;
        nextOrder = index + 1;
        keepFighting(good[index], goodTargets, bad, index);
        keepFighting(bad[index], badTargets, good, index);
    }
    if (CountUnits(UnitFaction::BadGuys) == 0) {
        EndMission("Victory");
        over = true;
    } else if (CountUnits(UnitFaction::GoodGuys) == 0) {
        EndMission("Defeat");
        over = true;
    }
}
