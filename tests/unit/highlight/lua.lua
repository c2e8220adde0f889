-- Limite le débit des notifications de saisie
local Throttle = {}
Throttle.__index = Throttle

function Throttle.new(interval)
  return setmetatable({ interval = interval or 3000, last = {} }, Throttle)
end

function Throttle:allow(channel, now)
  local previous = self.last[channel]
  if previous ~= nil and now - previous < self.interval then
    return false
  end
  self.last[channel] = now
  return true
end

local t = Throttle.new()
for i = 1, 3 do
  print(i, t:allow("c1", i * 1000))
end
--[[ fin du module ]]
return Throttle
