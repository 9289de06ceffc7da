import pytest

import taviro


@pytest.fixture
def sim():
    """Two simulated bridges answering at once."""
    return taviro.Simulator(bridges=2, latency_ms=0)


@pytest.fixture
def bridge(sim):
    with sim.open() as b:
        yield b
