/*
 * Hands each port call on to the simulated meter once catchUp() has moved it to the time elapsed
 * since construction; without that step a write would reach the meter too early and a read would
 * miss bytes already due.
 */
#include "simulatorport.h"

SimulatorPort::SimulatorPort() : m_start(std::chrono::steady_clock::now())
{
    m_meter.setLively(true);
}

void SimulatorPort::catchUp()
{
    m_meter.advanceTo(std::chrono::duration_cast<SimulatedMeter::Micros>(
        std::chrono::steady_clock::now() - m_start));
}

bool SimulatorPort::open(std::string *errorText)
{
    catchUp();
    return m_meter.open(errorText);
}

void SimulatorPort::write(const Bytes &bytes)
{
    catchUp();
    m_meter.write(bytes);
}

Bytes SimulatorPort::readAvailable()
{
    catchUp();
    return m_meter.readAvailable();
}

void SimulatorPort::clearInput()
{
    catchUp();
    m_meter.clearInput();
}

std::optional<std::size_t> SimulatorPort::available()
{
    catchUp();
    return m_meter.available();
}
