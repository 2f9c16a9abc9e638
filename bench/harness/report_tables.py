"""What every section of the report is made of: spreads of repeats, goals and tables."""

import statistics


class Spread:
    """The median of the repeats and their range."""

    def __init__(self, values):
        self.values = list(values)
        self.median = statistics.median(self.values)

    def show(self, digits=0):
        low, high = min(self.values), max(self.values)
        return f"{self.median:,.{digits}f} ({low:,.{digits}f}–{high:,.{digits}f})"


class Goal:
    def __init__(self, what, measured, ratio, target, passed):
        self.row = [what, measured, "—" if ratio is None else f"{ratio:.2f}", target,
                    "PASS" if passed else "MISS"]

    @staticmethod
    def unmeasured(what, target, why):
        goal = Goal(what, why, None, target, False)
        goal.row[-1] = "n/a"
        return goal


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(str(cell) for cell in row) + " |" for row in rows]
    return "\n".join(lines)
