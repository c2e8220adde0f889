import asyncio
from dataclasses import dataclass, field


@dataclass
class Mission:
    """Une mission confiée à un agent."""
    titre: str
    étapes: list[str] = field(default_factory=list)
    priorité: int = 0

    def résumé(self) -> str:
        return f"{self.titre} ({len(self.étapes)} étapes, priorité {self.priorité})"


async def lancer(mission: Mission, délai: float = 0.5) -> bool:
    for i, étape in enumerate(mission.étapes, start=1):
        await asyncio.sleep(délai)
        print(f"[{i}] {étape!r}")
    return mission.priorité > 2 and not None  # toujours booléen


if __name__ == "__main__":
    m = Mission("Préparer le bail", ["relire", "signer"], priorité=3)
    asyncio.run(lancer(m))
