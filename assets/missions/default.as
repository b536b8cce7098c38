// The default mission, a skirmish: the player's GoodGuys face the BadGuys across the middle of the
// default terrain, among trees, out of each other's range. Soldiers are placed through
// setWorldTransform, which records the change, so their physics bodies start where they stand; trees
// have no body and stand on the ground. After a few seconds the BadGuys split into two halves that
// march round the GoodGuys, one to the south and one to the north, each to a point just out of their
// sight; there they wait a while (how long is the seed's roll), then both come on at the GoodGuys'
// flanks at once. A BadGuys soldier that sees a GoodGuys soldier within engageRange leaves the march
// and attacks the nearest; once the halves have come on, one that sees none goes after the nearest
// wherever it is. Left alone, the GoodGuys are taken from both sides; a player who falls on
// one half while the other waits fights four with eight. "Victory" when no BadGuys are left, "Defeat"
// when no GoodGuys are.

// The march: the squad's post; for each half the point where it waits and the one it comes on to; how
// long the squad holds its post first, the longest march to the turns, and the shortest and longest
// wait there.
const float holdSeconds = 6.0;
const float marchMostSeconds = 12.0;
const float turnWaitLeast = 10.0;
const float turnWaitMost = 16.0;
fvec3@ patrolPost = fvec3(6.5, 0.5, 6.5);
array<fvec3@> halfTurns = {fvec3(11.5, 0.5, -7.0), fvec3(-6.0, 0.5, 9.0)};
array<fvec3@> halfAssaults = {fvec3(-4.0, 0.5, -9.0), fvec3(-9.0, 0.5, -3.0)};
// How close each half's middle comes to its turn before the wait begins.
const float turnReached = 2.0;

array<Human@> patrol;
array<fvec3@> patrolOffsets;    // each soldier's place in the formation, from the squad's middle
array<int> halfOf;               // each soldier's half: 0 goes south, 1 north
array<bool> engaged;             // whether the patrol soldier has left the march to fight
float patrolClock = 0.0;
// 0 holding the post, 1 marching to the turns, 2 waiting there, 3 coming on.
int patrolStage = 0;
float turnWait = 0.0;

// The player's soldiers, whom the patrol looks out for.
array<Human@> defenders;
// How close a GoodGuys soldier comes before a patrol soldier attacks it (a little beyond the range of
// fire, so the attacker walks into range), and how often the patrol looks.
const float engageRange = 12.0;
const float lookSeconds = 0.5;
// Farther than any two points of the field.
const float hunted = 100.0;
float lookClock = 0.0;
bool ended = false;

// A soldier at (x, y, z) looking along (dx, 0, dz) (a unit vector). The model looks along -z.
void placeSoldier(Human@ soldier, float x, float y, float z, float dx, float dz)
{
    if (soldier.faction == UnitFaction::BadGuys)
    {
        patrol.insertLast(soldier);
        fvec3@ offset = fvec3(x, 0, z) - fvec3(patrolPost.x, 0, patrolPost.z);
        patrolOffsets.insertLast(offset);
        // The squad's south-east half goes south.
        halfOf.insertLast(offset.x > offset.z ? 0 : 1);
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
    halfOf.resize(0);
    engaged.resize(0);
    defenders.resize(0);
    patrolClock = 0.0;
    patrolStage = 0;
    turnWait = Random(turnWaitLeast, turnWaitMost);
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

// Sends each half to its own point of `points`, every soldier still marching to its own place in the
// formation.
void sendHalves(array<fvec3@>@ points)
{
    for (uint i = 0; i < patrol.length(); ++i)
    {
        if (!engaged[i] && patrol[i].isAlive)
            patrol[i].moveTo(points[halfOf[i]] + patrolOffsets[i]);
    }
}

// Whether every soldier of the half still marching stands near its place at the turn.
bool reachedTurn(int half)
{
    for (uint i = 0; i < patrol.length(); ++i)
    {
        if (halfOf[i] != half || engaged[i] || !patrol[i].isAlive)
            continue;
        fvec3@ place = halfTurns[half] + patrolOffsets[i];
        fvec3@ at = patrol[i].getWorldPosition();
        if (fvec3(at.x - place.x, 0, at.z - place.z).length() > turnReached)
            return false;
    }
    return true;
}

// The living defender nearest to `soldier` within `range`, or null.
Human@ nearestDefender(Human@ soldier, float range)
{
    Human@ nearest = null;
    float nearestDistance = range;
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

// Every living patrol soldier with a defender in sight attacks the nearest one; once the halves have
// come on, one with none in sight goes after the nearest wherever it is, so that no fight ends with
// both sides standing out of each other's sight.
void lookOut()
{
    for (uint i = 0; i < patrol.length(); ++i)
    {
        if (!patrol[i].isAlive)
            continue;
        Human@ enemy = nearestDefender(patrol[i], engageRange);
        if (enemy is null && patrolStage == 3)
            @enemy = nearestDefender(patrol[i], hunted);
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
    if (patrolStage == 0 && patrolClock >= holdSeconds)
    {
        sendHalves(halfTurns);
        patrolStage = 1;
        patrolClock = 0.0;
    }
    else if (patrolStage == 1 && ((reachedTurn(0) && reachedTurn(1)) || patrolClock >= marchMostSeconds))
    {
        patrolStage = 2;
        patrolClock = 0.0;
    }
    else if (patrolStage == 2 && patrolClock >= turnWait)
    {
        sendHalves(halfAssaults);
        patrolStage = 3;
    }
}
