// What a person meets on the main screen, in the light colour scheme.
import { whatPeopleMeet } from "./what_people_meet.mjs";

whatPeopleMeet("light");
