// The default mission, a skirmish: the player's GoodGuys face the BadGuys across the middle of the
// default terrain, among trees, out of each other's range. Soldiers are placed through
// setWorldTransform, which records the change, so their physics bodies start where they stand; trees
// have no body and stand on the ground. After a few seconds the BadGuys squad starts to patrol between
// its post and a point to the south, keeping its formation. A BadGuys soldier that sees a GoodGuys
// soldier within engageRange leaves the patrol and attacks the nearest. "Victory" when no BadGuys are
// left, "Defeat" when no GoodGuys are.

// The patrol: the squad's two ends, how long it holds its post first and how long each leg lasts.
const float patrolHoldSeconds = 6.0;
const float patrolLegSeconds = 12.0;
fvec3@ patrolPost = fvec3(6.5, 0.5, 6.5);
fvec3@ patrolFar = fvec3(11.5, 0.5, -7.0);

array<Human@> patrol;
array<fvec3@> patrolOffsets;    // each soldier's place in the formation, from the squad's middle
array<bool> engaged;             // whether the patrol soldier has left the patrol to fight
float patrolClock = 0.0;
int patrolLeg = -1;              // -1 while holding the post; then even legs go out, odd ones back

// The player's soldiers, whom the patrol looks out for.
array<Human@> defenders;
// How close a GoodGuys soldier comes before a patrol soldier attacks it (a little beyond the range of
// fire, so the attacker walks into range), and how often the patrol looks.
const float engageRange = 12.0;
const float lookSeconds = 0.5;
float lookClock = 0.0;
bool ended = false;

// A soldier at (x, y, z) looking along (dx, 0, dz) (a unit vector). The model looks along -z.
void placeSoldier(Human@ soldier, float x, float y, float z, float dx, float dz)
{
    if (soldier.faction == UnitFaction::BadGuys)
    {
        patrol.insertLast(soldier);
        patrolOffsets.insertLast(fvec3(x, 0, z) - fvec3(patrolPost.x, 0, patrolPost.z));
        engaged.insertLast(false);
    }
    else
    {
        defenders.insertLast(soldier);
    }
    // Columns: right, up, back (the model's -z turned onto the facing), position.
    soldier.setWorldTransform(fmat4x4(-dz, 0, dx, 0,
                                      0, 1, 0, 0,
                                      -dx, 0, -dz, 0,
                                      x, y, z, 1));
}

void placeTree(float x, float y, float z)
{
    Animal@ tree = Animal();
    tree.setWorldTransform(fmat4x4(1, 0, 0, 0,
                                   0, 1, 0, 0,
                                   0, 0, 1, 0,
                                   x, y, z, 1));
}

void LoadMission()
{
    patrol.resize(0);
    patrolOffsets.resize(0);
    engaged.resize(0);
    defenders.resize(0);
    patrolClock = 0.0;
    patrolLeg = -1;
    lookClock = 0.0;
    ended = false;

    // GoodGuys, south-west of the middle, facing north-east.
    placeSoldier(Human(UnitFaction::GoodGuys), -7.7, 0.49, -4.3, 0.71, 0.71);
    placeSoldier(Human(UnitFaction::GoodGuys), -6.57, 0.49, -5.43, 0.71, 0.71);
    placeSoldier(Human(UnitFaction::GoodGuys), -5.43, 0.48, -6.57, 0.71, 0.71);
    placeSoldier(Human(UnitFaction::GoodGuys), -4.3, 0.48, -7.7, 0.71, 0.71);
    placeSoldier(Human(UnitFaction::GoodGuys), -8.83, 0.55, -5.43, 0.71, 0.71);
    placeSoldier(Human(UnitFaction::GoodGuys), -7.7, 0.56, -6.57, 0.71, 0.71);
    placeSoldier(Human(UnitFaction::GoodGuys), -6.57, 0.55, -7.7, 0.71, 0.71);
    placeSoldier(Human(UnitFaction::GoodGuys), -5.43, 0.53, -8.83, 0.71, 0.71);

    // BadGuys, north-east of the middle, facing south-west.
    placeSoldier(Human(UnitFaction::BadGuys), 7.7, 0.45, 4.3, -0.71, -0.71);
    placeSoldier(Human(UnitFaction::BadGuys), 6.57, 0.45, 5.43, -0.71, -0.71);
    placeSoldier(Human(UnitFaction::BadGuys), 5.43, 0.45, 6.57, -0.71, -0.71);
    placeSoldier(Human(UnitFaction::BadGuys), 4.3, 0.45, 7.7, -0.71, -0.71);
    placeSoldier(Human(UnitFaction::BadGuys), 8.83, 0.49, 5.43, -0.71, -0.71);
    placeSoldier(Human(UnitFaction::BadGuys), 7.7, 0.48, 6.57, -0.71, -0.71);
    placeSoldier(Human(UnitFaction::BadGuys), 6.57, 0.48, 7.7, -0.71, -0.71);
    placeSoldier(Human(UnitFaction::BadGuys), 5.43, 0.47, 8.83, -0.71, -0.71);

    // Trees around them, their trunks a little into the ground.
    placeTree(-14, 0.39, -2);
    placeTree(-11, 1.02, 9);
    placeTree(-4, 0.75, 15);
    placeTree(4, 0.58, 17);
    placeTree(13, 0.98, 14);
    placeTree(17, 0.65, 4);
    placeTree(20, 0.8, -4);
    placeTree(-18, 1.2, 14);
    placeTree(10, 0.46, 20);
    placeTree(-20, 0.49, 5);
    placeTree(8, 0.35, -1);
    placeTree(0, 0.32, 3);
    placeTree(-3, 0.45, 8);
    placeTree(2, 0.44, -16);
    placeTree(14, 1.38, -15);
}

// Sends the patrol to `where`, every soldier still patrolling to its own place in the formation.
void sendPatrol(fvec3@ where)
{
    for (uint i = 0; i < patrol.length(); ++i)
    {
        if (!engaged[i] && patrol[i].isAlive)
            patrol[i].moveTo(where + patrolOffsets[i]);
    }
}

// The living defender nearest to `soldier` within engageRange, or null.
Human@ nearestDefender(Human@ soldier)
{
    Human@ nearest = null;
    float nearestDistance = engageRange;
    fvec3@ at = soldier.getWorldPosition();
    for (uint i = 0; i < defenders.length(); ++i)
    {
        if (!defenders[i].isAlive)
            continue;
        float distance = (defenders[i].getWorldPosition() - at).length();
        if (distance <= nearestDistance)
        {
            nearestDistance = distance;
            @nearest = defenders[i];
        }
    }
    return nearest;
}

// Every living patrol soldier with a defender in sight attacks the nearest one.
void lookOut()
{
    for (uint i = 0; i < patrol.length(); ++i)
    {
        if (!patrol[i].isAlive)
            continue;
        Human@ enemy = nearestDefender(patrol[i]);
        if (enemy is null)
            continue;
        patrol[i].attack(enemy);
        engaged[i] = true;
    }
}

void UpdateMission(float seconds)
{
    if (!ended && CountUnits(UnitFaction::BadGuys) == 0)
    {
        EndMission("Victory");
        ended = true;
    }
    else if (!ended && CountUnits(UnitFaction::GoodGuys) == 0)
    {
        EndMission("Defeat");
        ended = true;
    }

    lookClock += seconds;
    if (lookClock >= lookSeconds)
    {
        lookClock = 0.0;
        lookOut();
    }

    patrolClock += seconds;
    float legStart = patrolHoldSeconds + patrolLegSeconds * float(patrolLeg + 1);
    if (patrolClock < legStart)
        return;
    ++patrolLeg;
    sendPatrol(patrolLeg % 2 == 0 ? patrolFar : patrolPost);
}
