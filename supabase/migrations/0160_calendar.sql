-- Calendar: appointments, projects with todos, reminder rows.

create table public.appointments (
  id uuid not null primary key default gen_random_uuid(),
  creator_id uuid not null references auth.users (id) on delete cascade,
  -- users on whose calendar rows it shows: 0 = row owner, 1 = co-worker
  partner_id uuid[] not null default '{}',
  title text not null,
  color text not null check (color ~ '^#[0-9A-Fa-f]{6}$'),
  location text default null,
  detail_content text default null,
  created_at timestamptz not null default now(),
  start_time timestamptz not null,
  end_time timestamptz not null,
  google_event_id text default null,
  pre_notification_time integer default null check (pre_notification_time >= 0)
);
-- several users may import the same shared Google event, each once
create unique index appointments_creator_google_event_key
  on public.appointments (creator_id, google_event_id) where google_event_id is not null;
create index appointments_partner_idx on public.appointments using gin (partner_id);
create index appointments_creator_idx on public.appointments (creator_id);
create index appointments_google_event_idx on public.appointments (google_event_id);

create table public.projects (
  id uuid not null primary key default gen_random_uuid(),
  title text not null,
  creator_id uuid not null references auth.users (id) on delete cascade,
  collaborators uuid[] not null default '{}',
  is_completed boolean not null default false,
  created_at timestamptz not null default now(),
  completed_at timestamptz default null
);
create index projects_creator_idx on public.projects (creator_id);
create index projects_collaborators_idx on public.projects using gin (collaborators);

create table public.project_todos (
  id uuid not null primary key default gen_random_uuid(),
  project_id uuid not null references public.projects (id) on delete cascade,
  content text not null,
  is_completed boolean not null default false,
  assignee_id uuid default null references auth.users (id) on delete set null,
  appointment_id uuid default null references public.appointments (id) on delete set null,
  created_at timestamptz not null default now(),
  completed_at timestamptz default null
);
create index project_todos_project_created_idx on public.project_todos (project_id, created_at);
create index project_todos_assignee_idx on public.project_todos (assignee_id);
create index project_todos_appointment_idx on public.project_todos (appointment_id);

create table public.scheduled_notifications (
  id uuid not null primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  appointment_id uuid not null references public.appointments (id) on delete cascade,
  title text not null,
  body text not null,
  scheduled_time timestamptz not null,
  pre_notification_time integer default null,
  is_sent boolean not null default false,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index scheduled_notifications_pending_idx
  on public.scheduled_notifications (user_id, is_sent, scheduled_time);
create index scheduled_notifications_appointment_idx on public.scheduled_notifications (appointment_id);

alter table public.appointments enable row level security;
alter table public.projects enable row level security;
alter table public.project_todos enable row level security;
alter table public.scheduled_notifications enable row level security;

-- The creator, listed partners, and followers of a listed partner (the timeline of followed users).
create policy appointments_read on public.appointments for select to authenticated using (
  creator_id = auth.uid()
  or partner_id @> array[auth.uid()]
  or exists (select 1 from public.user_follows f
             where f.follower_id = auth.uid() and f.following_id = any (partner_id)));
create policy appointments_insert on public.appointments for insert to authenticated
  with check (creator_id = auth.uid());
create policy appointments_update on public.appointments for update to authenticated
  using (creator_id = auth.uid()) with check (creator_id = auth.uid());
create policy appointments_delete on public.appointments for delete to authenticated
  using (creator_id = auth.uid() or partner_id @> array[auth.uid()]);

create policy projects_read on public.projects for select to authenticated
  using (creator_id = auth.uid() or collaborators @> array[auth.uid()]);
create policy projects_insert on public.projects for insert to authenticated
  with check (creator_id = auth.uid());
create policy projects_update on public.projects for update to authenticated
  using (creator_id = auth.uid() or collaborators @> array[auth.uid()])
  with check (creator_id = auth.uid() or collaborators @> array[auth.uid()]);
create policy projects_delete on public.projects for delete to authenticated
  using (creator_id = auth.uid());

create policy project_todos_members on public.project_todos for all to authenticated
  using (exists (select 1 from public.projects p where p.id = project_id))
  with check (exists (select 1 from public.projects p where p.id = project_id));

create policy scheduled_notifications_read on public.scheduled_notifications for select to authenticated
  using (user_id = auth.uid());
create policy scheduled_notifications_insert on public.scheduled_notifications for insert to authenticated
  with check (user_id = auth.uid());
create policy scheduled_notifications_delete on public.scheduled_notifications for delete to authenticated
  using (user_id = auth.uid());

-- The projects shared with the caller; the projects policies apply.
create view public.projects_with_user with (security_invoker = true) as
  select id, title, creator_id, collaborators, is_completed, created_at, completed_at
  from public.projects
  where collaborators @> array[auth.uid()];

revoke all on table public.appointments, public.projects, public.project_todos,
  public.scheduled_notifications, public.projects_with_user from public, anon, authenticated;
grant select, insert, update, delete on table public.appointments, public.project_todos to authenticated;
grant select, insert, delete on table public.projects to authenticated;
grant update (title, is_completed, completed_at) on table public.projects to authenticated;
grant select, insert, delete on table public.scheduled_notifications to authenticated;
grant select on table public.projects_with_user to authenticated;
grant all on table public.appointments, public.projects, public.project_todos,
  public.scheduled_notifications to service_role;
grant select on table public.projects_with_user to service_role;
